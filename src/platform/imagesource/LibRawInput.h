#pragma once

#include "platform/imagesource/FileStreamBuffer.h"

#include <QByteArray>
#include <QString>

#include <libraw/libraw.h>

#include <memory>

namespace sorvela {

// LibRaw's input from a file, read through our own reader. LibRaw's own file input reads
// through a filebuf, which finds nothing when the file is cut under it, and throws a
// standard exception when the card fails, which LibRaw's thumbnail call lets escape;
// LibRaw's loaders run on over the missing bytes, the lossy DNG one for many minutes.
// Here a read that finds the file cut or failing ends the LibRaw call with LibRaw's own
// I/O error. Reads past the end the file had when opened find nothing, as before: LibRaw
// reads a little past the end of healthy files.
class LibRawInput final : public LibRaw_abstract_datastream {
public:
    // None when the file cannot be opened.
    static std::unique_ptr<LibRawInput> open(const QString& path);

    // Whether a read found the file cut or failing since it was opened.
    bool failed() const { return buffer_.failed(); }

    int valid() override { return 1; }
    int read(void* target, size_t size, size_t count) override;
    int seek(INT64 offset, int from) override;
    INT64 tell() override;
    INT64 size() override { return buffer_.file().size(); }
    int get_char() override;
    char* gets(char* line, int length) override;
    int scanf_one(const char* format, void* value) override;
    int eof() override;
    void* make_jas_stream() override { return nullptr; }
    const char* fname() override { return name_.constData(); }

private:
    LibRawInput(std::unique_ptr<FileReader> file, QByteArray name);
    void throwIfFailed() const;
    template <typename Number>
    int scanNumber(void* value);

    FileStreamBuffer buffer_;
    QByteArray name_;
};

}  // namespace sorvela
