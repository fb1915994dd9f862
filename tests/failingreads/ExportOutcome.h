#pragma once

#include <QString>

namespace sorvela::test {

// What a JPEG export of the photo at `path` came to: "exported", or the reason it failed
// as the copy sheet shows it.
QString exportOutcome(const QString& path);

// The reason an export gives for a photo it could not read.
QString couldNotRead(const QString& path);

}  // namespace sorvela::test
