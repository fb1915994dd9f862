#pragma once

#include "platform/imagesource/ImageSource.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <vector>

namespace sorvela {

// A camera RAW file. Its stored previews are found with exiv2 (which reads every RAW
// container we meet, CR3 included, without needing the raw data); LibRaw's own
// thumbnail is the fallback, and LibRaw decodes the raw data itself.
class RawImageSource final : public ImageSource {
public:
    // None when neither exiv2 nor LibRaw can read the file.
    static std::unique_ptr<ImageSource> open(const QString& path);

    ImageSourceProperties properties() const override;
    std::optional<QImage> thumbnail(ThumbnailSource from, std::optional<int> maxPixelSize) override;

    // The previews a file stores, as exiv2 lists them.
    struct Preview {
        int width = 0;
        int height = 0;
        int index = 0;  // in exiv2's list
        int longSide() const { return std::max(width, height); }
    };

    // The preview to use for `maxPixelSize`: the smallest whose long side reaches 0.9
    // of it, else the largest (none given: the largest). None for an empty list.
    static std::optional<Preview> choosePreview(const std::vector<Preview>& previews,
                                                std::optional<int> maxPixelSize);

private:
    struct Exiv2File;
    explicit RawImageSource(QString path);
    // Each fills the properties and the list of previews from one reader; false (or no
    // `exiv2_`) when that reader does not know the file.
    void readWithExiv2();
    bool readCr3Boxes();
    bool readX3fDirectory();
    bool readWithLibRaw();
    std::optional<QImage> embeddedPreview(std::optional<int> maxPixelSize) const;
    std::optional<QImage> libRawThumbnail(std::optional<int> maxPixelSize) const;
    std::optional<QImage> decodeRaw(std::optional<int> maxPixelSize) const;

    QString path_;
    ImageSourceProperties properties_;
    std::vector<Preview> previews_;
    std::shared_ptr<Exiv2File> exiv2_;  // none when exiv2 could not read the file
    // Previews read without exiv2, in the order of `previews_`' indexes.
    QList<QByteArray> storedJpegs_;
};

}  // namespace sorvela
