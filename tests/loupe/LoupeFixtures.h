#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "services/DecodeSteps.h"
#include "services/PreviewService.h"
#include "services/ThumbnailService.h"
#include "views/loupe/LoupeServices.h"

namespace sorvela::test {

// Writes a JPEG of `width` × `height` with gentle gradients at `path`; with an
// orientation, exiftool tags it so.
void writeJpeg(const QString& path, int width, int height, std::optional<int> orientation = {});

// Thumbnail and preview services of the test's own, whose decodes are counted: which
// files were decoded in full, and which at a thumbnail size. `failsFullDecodes` makes
// every full decode give nothing.
class CountedServices {
public:
    explicit CountedServices(bool failsFullDecodes = false);

    LoupeServices services();
    QStringList fullDecodes() const;
    QStringList thumbnailDecodes() const;

    ThumbnailService& thumbnails() { return *thumbnails_; }
    PreviewService& previews() { return *previews_; }

private:
    DecodeSteps steps(bool failsFullDecodes);

    mutable QMutex mutex_;
    QStringList fullDecodes_;
    QStringList thumbnailDecodes_;
    std::unique_ptr<ThumbnailService> thumbnails_;
    std::unique_ptr<PreviewService> previews_;
};

}  // namespace sorvela::test
