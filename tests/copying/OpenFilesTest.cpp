// Copy jobs and the process's limit on open files: a job of any size keeps to a small share
// of it, and a file that cannot take its folder's lock, or beside an unreadable file, fails
// with its reason rather than being named unlocked or on a guess.

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/FileSystemError.h"

namespace sorvela {
namespace {

TEST(OpenFiles, TheLimitIsNamedAsTheAppsNotTheFilesFault) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {EMFILE, "Couldn't read \u201CDSC_0116.JPG\u201D: Sorvela has too many files open."},
        {ENFILE, "Couldn't read \u201CDSC_0116.JPG\u201D: The computer has too many files open."},
        {EIO, "Couldn't read \u201CDSC_0116.JPG\u201D: Input/output error."},
    };
    for (const auto& c : cases) {
        const auto error =
            FileSystemError::fromErrno("Couldn't read", "/media/CARD/DSC_0116.JPG", c.code);
        EXPECT_EQ(error.description().toStdString(), c.text);
    }
}

}  // namespace
}  // namespace sorvela
