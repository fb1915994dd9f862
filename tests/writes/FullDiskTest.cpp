// Every file the app writes, written onto a volume with no byte left: the write must be
// reported as failed and whatever stood under the file's name must keep its bytes.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "models/LightAdjustments.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemError.h"
#include "platform/UserDefaults.h"
#include "services/CopyService.h"
#include "services/EditsFile.h"
#include "services/ShareService.h"
#include "services/XMPService.h"
#include "support/FullVolume.h"
#include "support/TestSupport.h"
#include "viewmodels/PresetStore.h"

namespace sorvela {
namespace {

// A sidecar as Lightroom leaves it on a card: a few kilobytes of other programs' data.
QByteArray lightroomSidecar() {
    // Builds 140 history lines of 104 bytes each: 60 bytes of markup, a 40-digit zero-padded index
    // and 4 closing bytes. That makes 14,560 bytes of history, so the sidecar is far larger than
    // the rating the test changes.
    QByteArray history;
    for (int i = 0; i < 140; ++i) {
        history += "     <rdf:li stEvt:action=\"saved\" stEvt:instanceID=\"xmp.iid:" +
                   QByteArray::number(i).rightJustified(40, '0') + "\"/>\n";
    }
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n"
           "    xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"\n"
           "   xmp:Rating=\"2\">\n"
           "   <xmpMM:History>\n    <rdf:Seq>\n" +
           history +
           "    </rdf:Seq>\n   </xmpMM:History>\n  </rdf:Description>\n </rdf:RDF>\n"
           "</x:xmpmeta>\n";
}

class FullDiskTest : public ::testing::Test {
protected:
    // Every case needs the small volume mounted, so the whole fixture is skipped unless run as
    // root; a failed mount assertion stops the test before its body runs.
    void SetUp() override {
        if (!test::isRoot()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        }
        // The mount point lies inside root_, the temporary folder that also holds the roomy card
        // and import files.
        volume_ = std::make_unique<test::FullVolume>(root_.filePath("volume"));
        ASSERT_TRUE(volume_->isMounted());
    }

    // Writes the files a case starts with, fills the volume, runs the write and checks
    // that the old files kept their bytes and no temporary file is left.
    void expectFailureKeepsOldFiles(const QHash<QString, QByteArray>& before,
                                    const std::function<void()>& write) {
        // Starting files are written while the volume still has room, so they exist with known
        // bytes before it fills.
        for (auto it = before.begin(); it != before.end(); ++it) {
            test::writeFile(volume_->filePath(it.key()), it.value());
        }
        // This listing is taken before filling and must match after the write, so any temporary or
        // partial file the write leaves behind fails the test.
        const QStringList entries = volume_->entries();
        volume_->fillToTheBrim();
        // The callback checks the reported failure itself; this helper only checks what stays on
        // disk.
        write();
        for (auto it = before.begin(); it != before.end(); ++it) {
            EXPECT_EQ(test::readFile(volume_->filePath(it.key())), it.value())
                << it.key().toStdString();
        }
        EXPECT_EQ(volume_->entries(), entries);
    }

    // A plain photo on the (roomy) card; empty when it could not be written.
    QString cardPhoto() const {
        const QString path = root_.filePath("card/IMG_1.JPG");
        // QImage::save does not create folders, so the card folder is made first; it lies under
        // root_, off the full volume.
        QDir().mkpath(root_.filePath("card"));
        QImage photo(1200, 800, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        return photo.save(path, "JPEG", 95) ? path : QString();
    }

    QTemporaryDir root_;
    std::unique_ptr<test::FullVolume> volume_;
};

TEST_F(FullDiskTest, ASidecarKeepsItsBytesAndTheRatingFails) {
    const QByteArray sidecar = lightroomSidecar();
    // 140 history lines of 104 bytes give 14,560 bytes before the wrapper, so this holds.
    ASSERT_GT(sidecar.size(), 14'000);
    expectFailureKeepsOldFiles({{"IMG_1.xmp", sidecar}}, [&] {
        // A returned value means failure; an empty optional would mean the rating was written.
        const auto failure =
            XMPService::shared().setRating(*Rating::fromRawValue(4), volume_->filePath("IMG_1.xmp"));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, XMPError::Code::writeFailed);
        // The operating system's message must reach the error text, not just a generic failure.
        EXPECT_TRUE(failure->localizedDescription().contains("No space left on device"))
            << failure->localizedDescription().toStdString();
    });
    // A new sidecar is not created empty either.
    EXPECT_TRUE(XMPService::shared().setRating(*Rating::fromRawValue(3), volume_->filePath("IMG_2.xmp")));
    EXPECT_FALSE(QFile::exists(volume_->filePath("IMG_2.xmp")));
}

TEST_F(FullDiskTest, TheEditsFileKeepsItsBytes) {
    expectFailureKeepsOldFiles({{"Edits.json", "{\"\\/card\\/IMG_1.xmp\":{\"exposure\":0.5}}"}}, [&] {
        EditsFile file(volume_->filePath("Edits.json"));
        LightAdjustments brighter;
        brighter.set(LightAdjustments::Slider::exposure, 1.5);
        // Returns false when the file could not be replaced; the old JSON must still read back
        // unchanged.
        EXPECT_FALSE(file.write({{"/card/IMG_2.xmp", brighter}}, 1));
    });
}

TEST_F(FullDiskTest, TheSettingsFileKeepsItsBytes) {
    UserDefaults defaults(volume_->filePath("settings.json"));
    // Saved while the volume has room, giving known bytes to compare against after the failure.
    ASSERT_TRUE(defaults.setValue("shareLongEdge", 2048));
    const QByteArray saved = test::readFile(defaults.filePath());
    ASSERT_FALSE(saved.isEmpty());
    // No starting files are passed: the settings file is already on the volume, so only the
    // listing and the inline check guard it.
    expectFailureKeepsOldFiles({}, [&] {
        EXPECT_FALSE(defaults.setValue("lastFolder", QString(4000, u'x')));
        EXPECT_EQ(test::readFile(defaults.filePath()), saved);
    });
    // Room again: the next change is written, with the one that failed.
    QFile::remove(volume_->filePath(".filler"));
    EXPECT_TRUE(defaults.setValue("shareLongEdge", 1024));
    // A fresh instance sees only what is on disk, so this proves the failed lastFolder value was
    // kept in memory and written with the later change.
    UserDefaults reread(defaults.filePath());
    EXPECT_EQ(reread.integerValue("shareLongEdge"), 1024);
    EXPECT_EQ(reread.stringValue("lastFolder"), QString(4000, u'x'));
}

TEST_F(FullDiskTest, AnImportedPresetKeepsTheOldCopy) {
    const QByteArray older = R"(s = { id = "x", title = "Film", type = "Develop",
  value = { settings = { Exposure2012 = 0.5, }, uuid = "x", }, version = 0, })";
    // The newer copy differs in its exposure value and is 8,000 bytes longer; it is written under
    // root_ so reading it never touches the full volume.
    QByteArray newer = older;
    newer.replace("0.5", "0.75");
    newer += QByteArray(8000, ' ');
    test::writeFile(root_.filePath("import/Film.lrtemplate"), newer);
    // Settings also live under root_, so only the preset folder sits on the full volume.
    UserDefaults defaults(root_.filePath("settings.json"));
    expectFailureKeepsOldFiles({{"Presets/Film.lrtemplate", older}}, [&] {
        PresetStore store({volume_->filePath("Presets"), root_.filePath("none.json"), &defaults});
        store.setFolderRevealer([](const QString&) {});
        store.importPresets({root_.filePath("import/Film.lrtemplate")});
        // The import failure is reported through loadError, which must name the file.
        ASSERT_TRUE(store.loadError());
        EXPECT_TRUE(store.loadError()->contains("Film.lrtemplate"));
        // Hidden files are listed too, so a leftover temporary file would show here.
        EXPECT_EQ(QDir(volume_->filePath("Presets")).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"Film.lrtemplate"}));
    });
}

TEST_F(FullDiskTest, AnExportLeavesNoHalfImage) {
    const QString source = cardPhoto();
    ASSERT_FALSE(source.isEmpty());
    ExportSettings settings;
    settings.format = ExportSettings::Format::png;
    // A file already named like a partial export belongs to the user; the export must neither
    // overwrite nor delete it.
    expectFailureKeepsOldFiles({{"IMG_1.png.partial", "the user's own file"}}, [&] {
        // The lambda returns nullopt for every path it is given.
        const CopyService service([](const QString&) { return std::nullopt; });
        const auto plans = service.planNow({{source, QFileInfo(source).size(), std::nullopt}},
                                           volume_->path(), std::nullopt, false,
                                           CopyService::Export{std::nullopt, settings});
        // result() blocks until the copy has finished.
        const auto report = service.copy(plans, volume_->path(), {}, {}).result();
        EXPECT_EQ(report.copied, 0);
        ASSERT_EQ(report.failures.size(), 1);
        EXPECT_TRUE(report.failures[0].reason.contains("IMG_1"))
            << report.failures[0].reason.toStdString();
        // No final PNG may appear, not even a truncated one.
        EXPECT_FALSE(QFile::exists(volume_->filePath("IMG_1.png")));
    });
}

TEST_F(FullDiskTest, AShareCopyLeavesNoHalfJPEG) {
    const QString source = cardPhoto();
    ASSERT_FALSE(source.isEmpty());
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // Points the temporary folder at the volume so the share export root lies on it.
    qputenv("TMPDIR", volume_->path().toUtf8());
    // Restores TMPDIR in its destructor, so even an ASSERT that returns early leaves the
    // environment as it was.
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("TMPDIR", value); }
    } restore{savedTemp};
    ASSERT_TRUE(ShareService::exportRoot().startsWith(volume_->path()));
    // The share folders exist before the volume fills, as they would after earlier shares.
    const QString earlier = ShareService::makeJobFolder();
    // This case fills the volume itself rather than through the helper, since it has no starting
    // files to compare.
    volume_->fillToTheBrim();

    auto future = ShareService::makeJPEGs({{source, QFileInfo(source).size(), std::nullopt}},
                                          std::nullopt);
    // The share's failure surfaces as an exception when the future is waited on.
    EXPECT_ANY_THROW(future.waitForFinished());
    QDir shares(ShareService::exportRoot());
    // Every job folder, the earlier one and any the failed share made, must hold no file, hidden
    // ones included.
    for (const QString& job : shares.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        EXPECT_TRUE(QDir(shares.filePath(job)).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << job.toStdString();
    }
    // Cleanup after the failure must not remove folders that earlier shares made.
    EXPECT_TRUE(QDir(earlier).exists());
}

TEST(AtomicFileWriter, NamesOnlyCompleteFilesAndKeepsTheModeOfWhatItReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.json");
    AtomicFileWriter::writeFile(path, "first");
    // Leaves only owner read and write, so the later check can tell whether a replacement keeps
    // the mode.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        AtomicFileWriter writer(path);
        writer.write("second");
        // Until a commit the target keeps its old bytes; the new ones sit in a separate temporary
        // file.
        EXPECT_EQ(test::readFile(path), "first");
        EXPECT_TRUE(AtomicFileWriter::isTemporaryName(QFileInfo(writer.temporaryPath()).fileName()));
        // Abandoned without a commit: nothing changes, nothing is left.
    }
    EXPECT_EQ(test::readFile(path), "first");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"notes.json"}));

    AtomicFileWriter::writeFile(path, "third");
    EXPECT_EQ(test::readFile(path), "third");
    // 0x0077 masks the group and other bits of QFileDevice permissions; all must stay clear, as on
    // the file that was replaced.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0);
    // keepExisting throws rather than replace a file that exists, and leaves its bytes as they
    // were.
    EXPECT_THROW(AtomicFileWriter::writeFile(path, "fourth", AtomicFileWriter::Naming::keepExisting),
                 FileSystemError);
    EXPECT_EQ(test::readFile(path), "third");
    // The constructor throws when the parent folder is missing, and the listing below shows it
    // left nothing behind.
    EXPECT_THROW(AtomicFileWriter(dir.filePath("missing/folder/file")), FileSystemError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"notes.json"}));
}

}  // namespace
}  // namespace sorvela
