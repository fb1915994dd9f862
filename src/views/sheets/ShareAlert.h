#pragma once

#include <QString>

class QMessageBox;

namespace sorvela {

// Tells the user that sharing failed: "Couldn't Share" with the reason below it. The alert
// blocks the app's windows until it is dismissed but does not block the caller; it is
// returned so that tests can read and close it.
QMessageBox* showShareError(const QString& message);
// Says "<tool> could not be started." when a tool that was offered did not start.
void reportUnstarted(bool started, const QString& tool);

}  // namespace sorvela
