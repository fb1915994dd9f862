#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvela {

class ProcessLauncher;

// The installed applications that open a kind of file, as the desktop's menus list them:
// the desktop entries that the MIME cache of each applications folder names for a type.
class DesktopApplications {
public:
    struct Application {
        // The desktop entry's file name, for example "org.gnome.eog.desktop".
        QString id;
        QString name;
        // The entry's command line, field codes included.
        QString exec;
        bool operator==(const Application&) const = default;
    };

    // Reads the standard applications folders, the user's own first.
    DesktopApplications();
    explicit DesktopApplications(QStringList folders);

    // The applications for every one of the files' types, in the caches' order, each once;
    // entries that are hidden, not shown or not launchable are left out.
    QList<Application> handlers(const QStringList& paths) const;

    // Starts the application with the files.
    static bool open(const Application& application, const QStringList& paths,
                     ProcessLauncher& launcher);
    // The command lines that open the files: one for an entry that takes a list of files,
    // else one per file. Empty when the entry's command cannot be read.
    static QList<QStringList> commandLines(const QString& exec, const QStringList& paths);

private:
    QStringList handlerIDs(const QString& mimeType) const;
    std::optional<Application> application(const QString& id) const;

    QStringList folders_;
};

}  // namespace sorvela
