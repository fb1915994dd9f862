#include "utilities/PresetFileContents.h"

#include "platform/CardFile.h"
#include "platform/FileSystemError.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace sorvela {

PresetFileReadResult readPresetFile(const QString& path, const QString& fileName,
                                    PresetBytesParser parse) {
    // Opened as a card's files are: a pipe picked as a preset would hold the open until
    // something writes to it, and a device would be read without end.
    const int fd = openCardFile(path);
    if (fd < 0) {
        return errno == FileSystemError::notAFile ? PresetLoadError::notAFile(fileName)
                                                  : PresetLoadError::unreadable(fileName);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return PresetLoadError::unreadable(fileName);
    }
    if (file.size() > maximumPresetFileSize) {
        return PresetLoadError::tooLarge(fileName);
    }
    // One byte past the limit tells a file that grew since it was measured.
    const QByteArray bytes = file.read(maximumPresetFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        return PresetLoadError::unreadable(fileName);
    }
    if (bytes.size() > maximumPresetFileSize) {
        return PresetLoadError::tooLarge(fileName);
    }
    return parse(bytes, fileName);
}

}  // namespace sorvela
