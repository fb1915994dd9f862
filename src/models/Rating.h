/*
 * Wraps a star count that code outside the class can only build through fromRawValue, so every
 * Rating holds 0 to 5, and the default holds 0.
 */
#pragma once

#include <QHashFunctions>
#include <QtGlobal>

#include <compare>
#include <optional>

namespace sorvela {

// A star rating from 0 (unrated) to 5. No other value can be made.
class Rating {
public:
    static constexpr qint64 maximum = 5;

    constexpr Rating() = default;

    // Rejects -1 and 6 alike; 0 through 5 give a rating.
    static constexpr std::optional<Rating> fromRawValue(qint64 value) {
        if (value < 0 || value > maximum) {
            return std::nullopt;
        }
        return Rating(value);
    }

    constexpr qint64 rawValue() const { return rawValue_; }

    // The defaulted ordering compares rawValue_, so ratings sort by stars.
    constexpr auto operator<=>(const Rating&) const = default;

private:
    constexpr explicit Rating(qint64 value) : rawValue_(value) {}
    qint64 rawValue_ = 0;
};

inline size_t qHash(Rating rating, size_t seed = 0) {
    return ::qHash(rating.rawValue(), seed);
}

}  // namespace sorvela
