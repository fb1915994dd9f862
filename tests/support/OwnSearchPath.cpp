/*
 * Swaps PATH for a temporary folder of links to chosen machine tools and test-written scripts, and
 * restores the old PATH on destruction.
 */
#include "support/OwnSearchPath.h"

#include <QFile>
#include <QStandardPaths>

#include "support/TestSupport.h"

namespace sorvela::test {

OwnSearchPath::OwnSearchPath(const QStringList& machineTools) : previous_(qgetenv("PATH")) {
    for (const QString& tool : machineTools) {
        const QString found = QStandardPaths::findExecutable(tool);
        // A missing tool does not stop the loop; only the last missing name stays in skipReason_.
        if (found.isEmpty()) {
            skipReason_ = tool + QStringLiteral(" is not installed");
        } else {
            QFile::link(found, folder_.filePath(tool));
        }
    }
    qputenv("PATH", QFile::encodeName(folder_.path()));
}

OwnSearchPath::~OwnSearchPath() {
    qputenv("PATH", previous_);
}

void OwnSearchPath::addScript(const QString& name, const QByteArray& body) {
    const QString path = folder_.filePath(name);
    // Removing first drops an earlier script or tool link of the same name.
    QFile::remove(path);
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace sorvela::test
