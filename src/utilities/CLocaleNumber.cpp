/*
 * Parses a number from a byte view with strtod_l in a "C" locale that is created once and cached,
 * so the decimal point does not follow the user's locale. The view is first copied into a
 * NUL-terminated buffer.
 */
#include "utilities/CLocaleNumber.h"

#include <QVarLengthArray>

#include <locale.h>
#include <clocale>
#include <cstdlib>

namespace sorvela::CLocaleNumber {

namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool beginsWithSpaceOrNul(char byte) {
    return byte == '\0' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r' || byte == ' ';
}

}  // namespace

std::optional<double> parse(QByteArrayView text) {
    // Leading whitespace is refused here because strtod would otherwise skip it and accept the
    // text.
    if (text.isEmpty() || beginsWithSpaceOrNul(text.front())) {
        return std::nullopt;
    }
    // strtod needs a terminated string; setting texts are short.
    QVarLengthArray<char, 64> terminated(text.size() + 1);
    std::copy(text.begin(), text.end(), terminated.begin());
    terminated[text.size()] = '\0';
    char* end = nullptr;
    const double value = strtod_l(terminated.data(), &end, cLocale());
    // Any bytes strtod leaves unread, such as "1.5x", reject the whole text.
    if (end != terminated.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace sorvela::CLocaleNumber
