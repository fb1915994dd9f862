#pragma once

#include "utilities/PresetFileContents.h"

#include <gtest/gtest.h>

#include <ostream>

namespace sorvela {

inline void PrintTo(const PresetValue& value, std::ostream* out) {
    if (const QString* text = std::get_if<QString>(&value)) {
        *out << "string \"" << text->toStdString() << '"';
    } else if (const double* number = std::get_if<double>(&value)) {
        *out << "number " << *number;
    } else if (const bool* flag = std::get_if<bool>(&value)) {
        *out << "bool " << (*flag ? "true" : "false");
    } else {
        *out << "list";
        for (double element : std::get<std::vector<double>>(value)) {
            *out << ' ' << element;
        }
    }
}

namespace test {

// The contents a reader gave, failing the calling test when it gave an error.
inline PresetFileContents contentsOf(const PresetFileReadResult& result) {
    if (const PresetLoadError* error = std::get_if<PresetLoadError>(&result)) {
        ADD_FAILURE() << "unexpected error: " << error->localizedDescription().toStdString();
        return {};
    }
    return std::get<PresetFileContents>(result);
}

// The error a reader gave, or nothing when it read the file.
inline std::optional<PresetLoadError> errorOf(const PresetFileReadResult& result) {
    if (const PresetLoadError* error = std::get_if<PresetLoadError>(&result)) {
        return *error;
    }
    return std::nullopt;
}

inline PresetValue list(std::initializer_list<double> numbers) {
    return PresetValue(std::vector<double>(numbers));
}

}  // namespace test
}  // namespace sorvela
