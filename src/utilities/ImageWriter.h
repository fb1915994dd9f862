#pragma once

#include <QString>

namespace sorvela {

// Writes exported and shared image files.
class ImageWriter {
public:
    // Why an image file could not be written.
    struct WriteError {
        enum class Kind { failed };

        Kind kind = Kind::failed;
        // The file name of the photo's source file.
        QString text;
        // The uniform type identifier of the file that could not be made, such as
        // "public.jpeg".
        QString fileType;
        // The system's reason, when it gave one ("No space left on device").
        QString reason;

        static WriteError failed(QString text, QString fileType, QString reason = {});

        // "Couldn't create a JPEG for IMG_0001.CR3.": the type's preferred file-name
        // extension in upper case ("file" when it has none) and the text; with a reason,
        // "Couldn't create a JPEG for IMG_0001.CR3: No space left on device."
        QString description() const;
    };
};

}  // namespace sorvela
