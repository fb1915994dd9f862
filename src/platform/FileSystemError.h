#pragma once

#include <QString>

#include <stdexcept>

namespace sorvela {

// A failure of a file-system operation, with a sentence the user can read (it names the
// file and the system's reason).
class FileSystemError : public std::runtime_error {
public:
    // Not an errno value: the code of a name that leads to a pipe, a device or a socket
    // where a file was to be read, for which Linux has no reason of its own.
    static constexpr int notAFile = 0x10000;

    FileSystemError(QString description, int code)
        : std::runtime_error(description.toStdString()),
          description_(std::move(description)),
          code_(code) {}

    // `what` says what was being done ("Couldn't copy"), `path` the file concerned and
    // `code` the errno value whose system text completes the sentence.
    static FileSystemError fromErrno(const char* what, const QString& path, int code);
    // The file at `path` read back from its device other than it was written, though every
    // write and sync of it was answered as done.
    static FileSystemError notKept(const QString& path);
    // The file at `path`, a copy's source, gave other bytes when it was read again: the
    // card or its reader, not the drive the copy went to, is at fault.
    static FileSystemError readsDifferently(const QString& path);

    // The system's text for the errno value `code`, except for a limit on open files: that
    // is the app's own (or the computer's), and the system's words would seem to blame the
    // file or its volume. `notAFile` has a text of its own.
    static QString reasonFor(int code);

    const QString& description() const { return description_; }
    int code() const { return code_; }

private:
    QString description_;
    int code_;
};

}  // namespace sorvela
