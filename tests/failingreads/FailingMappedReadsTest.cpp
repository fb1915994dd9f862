// A card that fails under a read: a RAW file whose mapped pages become unreadable while
// exiv2 reads it fails that one file, and the process lives on.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include <functional>
#include <optional>

#include "failingreads/MapTruncation.h"
#include "platform/ExportMetadataWriter.h"
#include "platform/ImageProperties.h"
#include "platform/MappedReadGuard.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

// Whether each read of a photo gave its result.
struct Read {
    const char* what;
    std::function<bool(const QString& path)> succeeds;
};

// The reads as a reader process runs them, here in this process, whose mappings the test
// cuts: the guard keeps the process alive and fails only that read.
const Read reads[] = {
    {"capture data",
     [](const QString& path) { return ImageProperties::read(path, true).has_value(); }},
    {"grid thumbnail",
     [](const QString& path) { return ImageDecoder::decodeOriginal(path, 256).has_value(); }},
    {"loupe image",
     [](const QString& path) { return ImageDecoder::decodeOriginal(path).has_value(); }},
    {"export pixels",
     [](const QString& path) { return ImageDecoder::decodeOriginal(path, 1600).has_value(); }},
    {"export metadata",
     [](const QString& path) {
         return !ExportMetadataWriter::build({path, QSize(512, 341), false, {}}).exif.isEmpty();
     }},
};

TEST(FailingMappedReads, ARawCutShortUnderItsMappingFailsOnlyThatRead) {
    QString original;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_6d_lossy.dng", original);
    QTemporaryDir card;
    int n = 0;
    for (const Read& read : reads) {
        // Each read on a copy of its own.
        const QString whole = card.filePath(QStringLiteral("IMG_%1.DNG").arg(++n));
        const QString cut = card.filePath(QStringLiteral("IMG_%1.DNG").arg(++n));
        ASSERT_TRUE(QFile::copy(original, whole));
        ASSERT_TRUE(QFile::copy(original, cut));
        EXPECT_TRUE(read.succeeds(whole)) << read.what;

        test::MapTruncation::arm(cut);
        EXPECT_FALSE(read.succeeds(cut)) << read.what;
        EXPECT_TRUE(test::MapTruncation::happened()) << read.what << ": the file was never mapped";
        EXPECT_EQ(QFileInfo(cut).size(), 0) << read.what;
    }
}

// A file of its own, mapped whole, as exiv2 maps one.
struct MappedFile {
    QTemporaryDir folder;
    QString path = folder.filePath("mapped");
    std::size_t length = 3 * std::size_t(sysconf(_SC_PAGESIZE));
    const char* bytes = nullptr;

    MappedFile() {
        test::writeFile(path, QByteArray(qsizetype(length), 'x'));
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file.handle(), 0);
            bytes = mapped == MAP_FAILED ? nullptr : static_cast<const char*>(mapped);
        }
    }
    ~MappedFile() {
        if (bytes != nullptr) {
            ::munmap(const_cast<char*>(bytes), length);
        }
    }
    void cut() const { EXPECT_EQ(truncate(QFile::encodeName(path).constData(), 0), 0); }
};

TEST(FailingMappedReads, AGuardedMappingReadsZerosOnceItsFileIsGone) {
    const MappedFile file;
    ASSERT_NE(file.bytes, nullptr);
    const auto slot = MappedReadGuard::guard(file.bytes, file.length);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(file.bytes[0], 'x');
    file.cut();
    const volatile char* bytes = file.bytes;
    EXPECT_EQ(bytes[file.length - 1], 0);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_TRUE(MappedReadGuard::release(*slot));

    // A slot used again starts without the failure of the mapping before.
    const auto next = MappedReadGuard::guard(file.bytes, file.length);
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(MappedReadGuard::release(*next));
}

// A guarded mapping, beside which other bus errors must still end the process.
class FailingMappedReadsDeathTest : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_NE(guarded.bytes, nullptr);
        slot = MappedReadGuard::guard(guarded.bytes, guarded.length);
        ASSERT_TRUE(slot.has_value());
    }
    void TearDown() override {
        if (slot) {
            MappedReadGuard::release(*slot);
        }
    }

    const MappedFile guarded;
    std::optional<MappedReadGuard::Slot> slot;
};

TEST_F(FailingMappedReadsDeathTest, AFaultOutsideEveryGuardedMappingStillEndsTheProcess) {
    EXPECT_DEATH(
        {
            const MappedFile other;
            other.cut();
            const volatile char* bytes = other.bytes;
            (void)bytes[0];
        },
        "");
}

// A SIGBUS a program sends carries what address its sender chose: even one inside a guarded
// mapping is no failed read, and ends the process as it would without the guard.
TEST_F(FailingMappedReadsDeathTest, ASentBusErrorStillEndsTheProcess) {
    EXPECT_DEATH(
        {
            siginfo_t info = {};
            info.si_signo = SIGBUS;
            info.si_code = SI_QUEUE;
            info.si_addr = const_cast<char*>(guarded.bytes);
            syscall(SYS_rt_sigqueueinfo, getpid(), SIGBUS, &info);
            std::exit(0);
        },
        "");
}

}  // namespace
}  // namespace sorvela
