/*
 * Helpers shared by the loupe tests: an event-processing wait, a gradient JPEG writer that can tag
 * an orientation with exiftool, decode-counting services and the fixture that builds a library,
 * stores and loupe in a temporary folder. CountedServices gives its thumbnail and preview services
 * one DecodeSteps whose decodeOriginal logs every decode under a mutex in a shared Record, can
 * block full decodes until released, and can make them fail, before handing the work to
 * ImageDecoder. The fixture expects SetUp, then open(folder), then enterLoupe; TearDown destroys
 * the view and library and waits for the shared TaskExecutor.
 */
#include "loupe/LoupeFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include "platform/AppPaths.h"
#include "platform/TaskExecutor.h"
#include "platform/UserDefaults.h"
#include "services/MetadataService.h"
#include "support/TestSupport.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/loupe/LoupeView.h"

namespace sorvela::test {

// Unlike a sleep, this lets timers, queued signals and finished background work run; each pass
// processes events for at most 5 ms, so it may run a little past ms.
void spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void writeJpeg(const QString& path, int width, int height, std::optional<int> orientation) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red rises with x and green with y, with blue fixed: at width 160, x = 80 gives red
            // 80 * 255 / 160 = 127.
            row[x] = qRgb(x * 255 / width, y * 255 / height, 128);
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(80);
    // An ASSERT in a void helper returns only from this function, so the calling test carries on
    // after a failed write.
    ASSERT_TRUE(writer.write(image)) << path.toStdString();
    if (orientation) {
        // Needs exiftool on the PATH; -n writes the orientation as a number, and
        // -overwrite_original leaves no backup copy beside the photo.
        const int exit = QProcess::execute(
            QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
             QStringLiteral("-Orientation=%1").arg(*orientation), path});
        ASSERT_EQ(exit, 0) << "exiftool could not tag " << path.toStdString();
    }
}

// record_ is declared before thumbnails_, so it is built first and both services log into the same
// Record; previews_ is built after thumbnails_ and takes a reference to it.
CountedServices::CountedServices(bool failsFullDecodes)
    : thumbnails_(std::make_unique<ThumbnailService>(steps(record_, failsFullDecodes))),
      previews_(std::make_unique<PreviewService>(*thumbnails_, steps(record_, failsFullDecodes))) {}

CountedServices::~CountedServices() {
    // A decode blocked in holdFullDecodes would otherwise wait forever on a worker thread.
    releaseFullDecodes();
}

void CountedServices::holdFullDecodes() {
    QMutexLocker lock(&record_->mutex);
    record_->holdsFullDecodes = true;
}

// The flag is cleared under the lock before waking, so each woken decode re-checks it and leaves
// its wait loop.
void CountedServices::releaseFullDecodes() {
    {
        QMutexLocker lock(&record_->mutex);
        record_->holdsFullDecodes = false;
    }
    record_->released.wakeAll();
}

LoupeServices CountedServices::services() {
    return {*thumbnails_, *previews_, MetadataService::shared()};
}

// Each list is copied out under the lock, so callers get a snapshot that background decodes cannot
// change.
QStringList CountedServices::fullDecodes() const {
    QMutexLocker lock(&record_->mutex);
    return record_->fullDecodes;
}

QStringList CountedServices::thumbnailDecodes() const {
    QMutexLocker lock(&record_->mutex);
    return record_->thumbnailDecodes;
}

QStringList CountedServices::decodes() const {
    QMutexLocker lock(&record_->mutex);
    return record_->decodes;
}

// The lambda holds the Record by shared_ptr, so it stays alive for decodes still running after the
// services are gone; a maxPixelSize marks a thumbnail decode, none marks a full one.
DecodeSteps CountedServices::steps(std::shared_ptr<Record> record, bool failsFullDecodes) {
    DecodeSteps steps;
    steps.decodeOriginal = [record, failsFullDecodes](const QString& path,
                                                      std::optional<int> maxPixelSize) {
        {
            QMutexLocker lock(&record->mutex);
            const QString name = QFileInfo(path).fileName();
            (maxPixelSize ? record->thumbnailDecodes : record->fullDecodes).append(name);
            // A 1024-pixel thumbnail of photo3.jpg is logged as "photo3.jpg@1024", its full decode
            // as "photo3.jpg".
            record->decodes.append(maxPixelSize ? name + '@' + QString::number(*maxPixelSize)
                                                : name);
            // Each decode is logged before it waits, so a held decode already counts; the loop
            // re-checks the flag after every wake, and wait() gives up the mutex meanwhile.
            while (!maxPixelSize && record->holdsFullDecodes) {
                record->released.wait(&record->mutex);
            }
        }
        // A failing full decode is still logged, and thumbnail decodes are unaffected.
        if (!maxPixelSize && failsFullDecodes) {
            return std::optional<QImage>();
        }
        return ImageDecoder::decodeOriginal(path, maxPixelSize);
    };
    return steps;
}

LoupeFixture::LoupeFixture() = default;
LoupeFixture::~LoupeFixture() = default;

void LoupeFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // Settings come first because the library and the preset store both take them.
    defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
    library = std::make_unique<LibraryViewModel>(LibraryDesktop{}, defaults.get());
    presets = std::make_unique<PresetStore>(PresetStore::Locations{
        dir.filePath("Presets"), AppPaths::resourcePath("BuiltInPresets.json"), defaults.get()});
    edits = std::make_unique<EditStore>(dir.filePath("Edits.json"));
}

void LoupeFixture::TearDown() {
    // The view goes first because it was built over references to the library and the stores.
    view.reset();
    library.reset();
    // Prefetches run on after the loupe is gone; let them end before the files do.
    TaskExecutor::shared().waitForDone();
    // Work queued during the waits still gets delivered before the temporary folder goes.
    spin(20);
}

void LoupeFixture::open(const QString& folder) {
    library->setSourceURL(folder);
    // Scanning runs in the background; the wait allows up to 20 seconds before the assert fails.
    ASSERT_TRUE(waitUntil([&] { return !library->isScanning(); }, 20000));
    ASSERT_FALSE(library->visibleItems().isEmpty());
}

void LoupeFixture::enterLoupe(QSize size) {
    library->setViewMode(LibraryViewModel::ViewMode::loupe);
    // The view is a top-level window (no parent) and uses the counted services, so tests can read
    // which decodes it caused.
    view = std::make_unique<LoupeView>(*library, *presets, *edits, nullptr, counted.services());
    view->resize(size);
    view->show();
}

}  // namespace sorvela::test
