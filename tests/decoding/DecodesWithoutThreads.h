#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <vector>

#include "support/ThreadLimit.h"

namespace sorvela::test {

// How decodes with no thread to start compared with the same decodes with threads to spare.
enum DecodedWithoutThreads { sameImages = 0, noImage = 1, otherImage = 3 };

// Runs `decode(0)` … `decode(count - 1)` with threads to spare, then again with none to
// start, and compares what they gave. For a child process only (ThreadLimit.h);
// noThreadLimitHere when this process cannot be held to the limit.
inline int decodeWithAndWithoutThreads(int count,
                                       const std::function<std::optional<QImage>(int)>& decode) {
    std::vector<std::optional<QImage>> expected;
    for (int i = 0; i < count; ++i) {
        expected.push_back(decode(i));
    }
    if (!takeAwayThreads()) {
        return noThreadLimitHere;
    }
    int result = sameImages;
    for (int i = 0; i < count; ++i) {
        const std::optional<QImage> alone = decode(i);
        if (!alone || !expected[size_t(i)]) {
            result = noImage;
        } else if (*alone != *expected[size_t(i)]) {
            result = otherImage;
        }
    }
    giveBackThreads();
    return result;
}

}  // namespace sorvela::test
