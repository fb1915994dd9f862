#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sorvela::test {

// A search path (PATH) of the test's own while it lives: the machine's tools it names and
// scripts the test writes, and nothing else, so a tool the test leaves out is not
// installed as far as the app can tell. Check `skipReason()`.
class OwnSearchPath {
public:
    explicit OwnSearchPath(const QStringList& machineTools);
    ~OwnSearchPath();
    OwnSearchPath(const OwnSearchPath&) = delete;
    OwnSearchPath& operator=(const OwnSearchPath&) = delete;

    // Empty when every named tool is on the path.
    QString skipReason() const { return skipReason_; }
    // Puts an executable shell script of this name on the path.
    void addScript(const QString& name, const QByteArray& body);

private:
    QTemporaryDir folder_;
    QByteArray previous_;
    QString skipReason_;
};

}  // namespace sorvela::test
