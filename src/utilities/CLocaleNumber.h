#pragma once

#include <QByteArrayView>

#include <optional>

namespace sorvela {

// Numbers in preset files are written the same way whatever the reader's locale: this reads
// them with the C library's strtod in the "C" locale, which also takes the forms other
// number readers refuse (a leading "+", ".5", "5.", hexadecimal, "-inf").
namespace CLocaleNumber {

// The number when `text` is not empty, does not begin with NUL or whitespace, and strtod
// consumes all of it. A number beyond the range of a double reads as strtod gives it
// (infinity, or zero for an underflow); those who use settings treat non-finite values.
std::optional<double> parse(QByteArrayView text);

}  // namespace CLocaleNumber
}  // namespace sorvela
