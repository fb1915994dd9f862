#pragma once

#include <QSize>
#include <QString>

namespace sorvela::test {

// Whether this test program runs under the window manager runUnderOpenbox() started.
bool onOpenbox();

// Runs this test program again on an X server of its own, with a screen of `screen` and
// openbox managing its windows, so that where a window goes, how it is framed and which
// one is active are decided as on a desktop. Only the tests `filter` selects run there;
// the calling test fails when one of them does, and skips when the tools are missing.
void runUnderOpenbox(const QSize& screen, const QString& filter);

}  // namespace sorvela::test
