#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/reading/CardReads.h"
#include "platform/reading/ReaderPool.h"

namespace sorvela::test {

// A pool of readers of the test's own, with limits it can pass quickly, that the card
// reads use while it lives.
class OwnReaderPool {
public:
    explicit OwnReaderPool(const ReaderLimits& limits) : pool_(limits) {
        CardReads::setPool(&pool_);
    }
    ~OwnReaderPool() { CardReads::setPool(nullptr); }

    ReaderPool& pool() { return pool_; }

private:
    ReaderPool pool_;
};

// The app's limits, with a wall-time ceiling a test can wait out.
ReaderLimits quickLimits();

// A CRW file whose CIFF heap holds one directory, which holds one, and so on `depth` deep.
QByteArray nestedCiffDirectories(int depth);

}  // namespace sorvela::test
