#pragma once

#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWaitCondition>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "services/DecodeSteps.h"
#include "services/PreviewService.h"
#include "services/ThumbnailService.h"
#include "views/loupe/LoupeServices.h"

namespace sorvela {
class EditStore;
class LibraryViewModel;
class LoupeView;
class PresetStore;
class UserDefaults;
}  // namespace sorvela

namespace sorvela::test {

// Processes events for `ms` milliseconds.
void spin(int ms);

// Writes a JPEG of `width` × `height` with gentle gradients at `path`; with an
// orientation, exiftool tags it so.
void writeJpeg(const QString& path, int width, int height, std::optional<int> orientation = {});

// Thumbnail and preview services of the test's own, whose decodes are counted: which
// files were decoded in full, and which at a thumbnail size. `failsFullDecodes` makes
// every full decode give nothing.
class CountedServices {
public:
    explicit CountedServices(bool failsFullDecodes = false);
    ~CountedServices();

    // Full decodes wait from their start until released.
    void holdFullDecodes();
    void releaseFullDecodes();

    LoupeServices services();
    QStringList fullDecodes() const;
    QStringList thumbnailDecodes() const;
    // Every decode in the order they began: the file name, and after "@" the size for
    // a thumbnail.
    QStringList decodes() const;

    ThumbnailService& thumbnails() { return *thumbnails_; }
    PreviewService& previews() { return *previews_; }

private:
    // Shared with the decodes, which may outlive the services (prefetches run on).
    struct Record {
        QMutex mutex;
        QStringList fullDecodes;
        QStringList thumbnailDecodes;
        QStringList decodes;
        bool holdsFullDecodes = false;
        QWaitCondition released;
    };
    static DecodeSteps steps(std::shared_ptr<Record> record, bool failsFullDecodes);

    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    std::unique_ptr<ThumbnailService> thumbnails_;
    std::unique_ptr<PreviewService> previews_;
};

// A library, the preset and edit stores and settings in a temporary folder, and the
// loupe over them once a test enters it, with counted decodes.
class LoupeFixture : public ::testing::Test {
protected:
    LoupeFixture();
    ~LoupeFixture() override;
    void SetUp() override;
    void TearDown() override;

    // Scans `folder` as the source and waits for the scan; it must hold photos.
    void open(const QString& folder);
    // What the library content view does on entering loupe mode, in a view of `size`.
    void enterLoupe(QSize size = {1200, 800});

    QTemporaryDir dir;
    CountedServices counted;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<LibraryViewModel> library;
    std::unique_ptr<PresetStore> presets;
    std::unique_ptr<EditStore> edits;
    std::unique_ptr<LoupeView> view;
};

}  // namespace sorvela::test
