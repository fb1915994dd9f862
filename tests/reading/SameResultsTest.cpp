// Every camera file reads the same through a reader process as in the app's own: its
// metadata, its pixels and colour space at the sizes the views ask for, its quick
// thumbnail and what an export carries over.
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QDirIterator>
#include <QRegularExpression>

#include <string>
#include <vector>

#include "models/MediaKind.h"
#include "platform/ExportMetadataWriter.h"
#include "platform/ImageProperties.h"
#include "platform/reading/CardReads.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

// Their paths in the shared test data, as plain strings that name the cases readably.
std::vector<std::string> cameraFiles() {
    // Gathers every file under jpeg, heif and raw in the shared test data, as paths relative to
    // its root. An empty root gives no cases, which CameraFilesAreThere reports as a skip.
    QStringList files;
    const QString root = test::sharedTestData();
    for (const char* kind : {"jpeg", "heif", "raw"}) {
        if (root.isEmpty()) {
            break;
        }
        QDirIterator found(root + QLatin1Char('/') + QLatin1String(kind), QDir::Files,
                           QDirIterator::Subdirectories);
        while (found.hasNext()) {
            // mid(root.size() + 1) drops the root and the slash after it, leaving a name such as
            // "jpeg/a.jpg".
            files << found.next().mid(root.size() + 1);
        }
    }
    // Sorting keeps the case order the same from run to run.
    files.sort();
    std::vector<std::string> paths;
    for (const QString& file : files) {
        paths.push_back(file.toStdString());
    }
    return paths;
}

// Passes when both results are absent; otherwise the format, size, colour space and then every
// pixel must match.
void expectSameImage(const std::optional<QImage>& crossed, const std::optional<QImage>& own) {
    // A failed ASSERT returns from this helper only, so the caller's later checks still run.
    ASSERT_EQ(crossed.has_value(), own.has_value());
    if (!own) {
        return;
    }
    EXPECT_EQ(crossed->format(), own->format());
    EXPECT_EQ(crossed->size(), own->size());
    EXPECT_EQ(crossed->colorSpace(), own->colorSpace());
    EXPECT_TRUE(*crossed == *own) << "pixels differ";
}

class SameResultsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SameResultsTest, ThroughAReaderAsInTheApp) {
    QString path;
    SORVELA_REQUIRE_TESTDATA(QString::fromStdString(GetParam()), path);
    const bool raw = MediaKinds::ofPath(path) == MediaKind::raw;

    const std::optional<QVariantMap> properties = CardReads::properties(path, raw);
    ASSERT_TRUE(properties);
    EXPECT_EQ(*properties, ImageProperties::read(path, raw).value());

    expectSameImage(CardReads::storedThumbnail(path), ImageDecoder::storedThumbnail(path));
    // Decodes once at 1024 and once with no size, which the trace shows as 0.
    for (const std::optional<int> size : {std::optional<int>(1024), std::optional<int>()}) {
        SCOPED_TRACE(size ? *size : 0);
        expectSameImage(CardReads::decodeOriginal(path, size),
                        ImageDecoder::decodeOriginal(path, size));
    }
    EXPECT_EQ(CardReads::previewCostsFullDecode(path, 1024),
              ImageDecoder::previewCostsFullDecode(path, 1024));

    const ExportMetadataWriter::Request exported{path, QSize(1200, 800), true, 4};
    const ExportMetadata crossed = CardReads::exportMetadata(exported);
    const ExportMetadata own = ExportMetadataWriter::build(exported);
    EXPECT_EQ(crossed.exif, own.exif);
    EXPECT_EQ(crossed.xmp, own.xmp);
}

INSTANTIATE_TEST_SUITE_P(CameraFiles, SameResultsTest, ::testing::ValuesIn(cameraFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             QString name = QString::fromStdString(info.param);
                             // Every character other than an ASCII letter or digit becomes an
                             // underscore, since gtest names allow only those and underscores;
                             // "jpeg/a.jpg" becomes "jpeg_a_jpg".
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                          QStringLiteral("_"));
                             return name.toStdString();
                         });
// Lets the binary run with no camera files without gtest reporting the suite as uninstantiated.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SameResultsTest);

TEST(SameResults, CameraFilesAreThere) {
    if (cameraFiles().empty()) {
        GTEST_SKIP() << "shared test data not found beside the project (../shared/testdata)";
    }
}

}  // namespace
}  // namespace sorvela
