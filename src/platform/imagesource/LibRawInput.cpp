#include "platform/imagesource/LibRawInput.h"

#include <QFile>

#include <omp.h>

#include <cstdio>
#include <cstring>
#include <istream>

namespace sorvela {

std::unique_ptr<LibRawInput> LibRawInput::open(const QString& path) {
    auto file = FileReader::open(path);
    if (!file) {
        return nullptr;
    }
    return std::unique_ptr<LibRawInput>(new LibRawInput(std::move(file), QFile::encodeName(path)));
}

LibRawInput::LibRawInput(std::unique_ptr<FileReader> file, QByteArray name)
    : buffer_(std::move(file)), name_(std::move(name)) {}

void LibRawInput::throwIfFailed() const {
    // LibRaw decodes some formats (Fujifilm's compressed) on OpenMP threads, where an
    // exception ends the process: there a failed read only finds nothing, the first call
    // outside throws, and LibRawFile::readFailed() tells of it when LibRaw makes none.
    if (failed() && omp_get_level() == 0) {
        throw LIBRAW_EXCEPTION_IO_EOF;
    }
}

// The calls below do what LibRaw's own file input does with its filebuf.

int LibRawInput::read(void* target, size_t size, size_t count) {
    const std::streamsize wanted = std::streamsize(size * count);
    const std::streamsize got = buffer_.sgetn(static_cast<char*>(target), wanted);
    if (got < wanted) {
        throwIfFailed();
    }
    return int(got / std::streamsize(size > 0 ? size : 1));
}

int LibRawInput::seek(INT64 offset, int from) {
    const std::ios_base::seekdir direction = from == SEEK_CUR   ? std::ios_base::cur
                                             : from == SEEK_END ? std::ios_base::end
                                                                : std::ios_base::beg;
    return buffer_.pubseekoff(offset, direction, std::ios_base::in) < 0;
}

INT64 LibRawInput::tell() {
    return buffer_.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
}

int LibRawInput::get_char() {
    const int got = buffer_.sbumpc();
    if (got == EOF) {
        throwIfFailed();
    }
    return got;
}

int LibRawInput::eof() {
    const bool atEnd = buffer_.sgetc() == EOF;
    if (atEnd) {
        throwIfFailed();
    }
    return atEnd;
}

char* LibRawInput::gets(char* line, int length) {
    std::istream stream(&buffer_);
    stream.getline(line, length);
    throwIfFailed();
    return stream.fail() ? nullptr : line;
}

int LibRawInput::scanf_one(const char* format, void* value) {
    // LibRaw asks for one number: "%d" or "%f".
    return std::strcmp(format, "%d") == 0 ? scanNumber<int>(value) : scanNumber<float>(value);
}

template <typename Number>
int LibRawInput::scanNumber(void* value) {
    std::istream stream(&buffer_);
    Number number{};
    stream >> number;
    throwIfFailed();
    if (stream.fail()) {
        return EOF;
    }
    *static_cast<Number*>(value) = number;
    return 1;
}

}  // namespace sorvela
