/*
 * Sets QT_MEDIA_BACKEND to ffmpeg when Qt's multimedia plugin folder holds a matching file. A
 * value that is already set is left untouched.
 */
#include "app/MediaBackend.h"

#include <QDir>
#include <QLibraryInfo>
#include <QtGlobal>

namespace sorvela {

void chooseMediaBackend() {
    if (qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) {
        return;
    }
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/multimedia"));
    if (!plugins.entryList({QStringLiteral("*ffmpegmediaplugin*")}, QDir::Files).isEmpty()) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
}

}  // namespace sorvela
