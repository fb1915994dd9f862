#include "utilities/ImageWriter.h"

#include "platform/Texts.h"

#include <QHash>

namespace sorvela {
namespace {

// The preferred file-name extension of the image types we write or may meet.
QString preferredExtension(const QString& typeIdentifier) {
    // Never destroyed: work on the pool may still read it while the process exits.
    static const QHash<QString, QString>& extensions = *new QHash<QString, QString>{
        {"public.jpeg", "jpeg"},          {"public.heic", "heic"},
        {"public.heif", "heif"},          {"public.png", "png"},
        {"public.tiff", "tiff"},          {"com.compuserve.gif", "gif"},
        {"org.webmproject.webp", "webp"}, {"public.avif", "avif"},
        {"com.microsoft.bmp", "bmp"},
    };
    return extensions.value(typeIdentifier);
}

}  // namespace

ImageWriter::WriteError ImageWriter::WriteError::failed(QString text, QString fileType,
                                                        QString reason) {
    return {Kind::failed, std::move(text), std::move(fileType), std::move(reason)};
}

QString ImageWriter::WriteError::description() const {
    const QString extension = preferredExtension(fileType);
    const QString typeName = extension.isEmpty() ? QStringLiteral("file") : extension.toUpper();
    QString why = reason.trimmed();
    while (why.endsWith(u'.')) {
        why.chop(1);
    }
    if (why.isEmpty()) {
        return Texts::format(Texts::localized("Couldn't create a %@ for %@."), {typeName, text});
    }
    return Texts::format(Texts::localized("Couldn't create a %@ for %@: %@."), {typeName, text, why});
}

}  // namespace sorvela
