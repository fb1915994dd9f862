#include <QDir>
#include <QFontMetrics>
#include <QImageWriter>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTreeView>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "services/MetadataService.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/inspectors/MetadataInspector.h"

namespace sorvela {
namespace {

// The inspector's tree as text: section titles, and each section's rows as
// "label: value".
struct Shown {
    QStringList sections;
    QHash<QString, QStringList> rows;
    QHash<QString, QString> help;
};

Shown shown(const MetadataInspector& inspector) {
    Shown result;
    QStandardItemModel* model = inspector.model();
    for (int s = 0; s < model->rowCount(); ++s) {
        const QStandardItem* section = model->item(s);
        result.sections << section->text();
        for (int r = 0; r < section->rowCount(); ++r) {
            const QString label = section->child(r, 0)->text();
            result.rows[section->text()] << label + ": " + section->child(r, 1)->text();
            result.help[label] = section->child(r, 1)->toolTip();
        }
    }
    return result;
}

class MetadataInspectorTest : public ::testing::Test {
protected:
    MetadataInspectorTest() : defaults(folder.filePath("settings.json")), library({}, &defaults) {}

    void SetUp() override { MetadataService::shared().removeAll(); }

    // Scans the test folder and focuses the photo called `name`.
    void focus(const QString& name) {
        library.setSourceURL(folder.filePath("card"));
        ASSERT_TRUE(test::waitUntil([&] { return !library.isScanning(); }, 20000));
        library.setFocusedID(folder.filePath("card/" + name));
        ASSERT_EQ(library.focusedID(), folder.filePath("card/" + name));
    }

    // A dark green JPEG in the card folder, tagged by exiftool with `tags`.
    void writeTaggedJpeg(const QString& name, QSize size, const QStringList& tags) {
        QDir().mkpath(folder.filePath("card"));
        const QString path = folder.filePath("card/" + name);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(QImageWriter(path, "jpeg").write(picture));
        ASSERT_EQ(QProcess::execute(QStandardPaths::findExecutable("exiftool"),
                                    QStringList{"-q", "-overwrite_original", "-n"} + tags +
                                        QStringList{path}),
                  0);
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    LibraryViewModel library;
};

TEST_F(MetadataInspectorTest, ATurnedJpegReadsAsDisplayedWithItsCaptureSettings) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to write the capture settings";
    }
    ASSERT_NO_FATAL_FAILURE(writeTaggedJpeg("IMG_0006.JPG", {6000, 4000},
                                            {"-Orientation=6", "-FNumber=2.8",
                                             "-ExposureTime=0.004", "-ISO=200", "-Make=Canon",
                                             "-Model=EOS R6"}));
    focus("IMG_0006.JPG");

    MetadataInspector inspector(library);
    inspector.show();  // the file is read while the inspector is on screen
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QStringList sections = shown(inspector).sections;
            return sections.contains("Capture") && sections.contains("Exif");
        },
        10000));
    const Shown info = shown(inspector);
    EXPECT_EQ(info.sections.mid(0, 3), QStringList({"Photo", "Capture", "Image"}));
    EXPECT_TRUE(info.rows["Photo"].contains("Dimensions: 4000 × 6000"));
    EXPECT_TRUE(info.rows["Photo"].contains("Saved To: This session only"));
    EXPECT_TRUE(info.rows["Photo"].contains("Copy: Not marked"));
    EXPECT_EQ(
        info.rows["Capture"].mid(0, 4),
        QStringList({"Camera: Canon EOS R6", "Aperture: ƒ/2.8", "Shutter: 1/250s", "ISO: 200"}));
    EXPECT_TRUE(info.sections.contains("Exif"));

    library.toggleChecked(*library.focusedID());
    EXPECT_TRUE(shown(inspector).rows["Photo"].contains("Copy: Marked"));
}

// At the loupe's usual inspector width every label of the Photo and Capture sections is
// shown whole, every label carries its full text as a tooltip, and a long value wraps.
TEST_F(MetadataInspectorTest, ThePhotoAndCaptureLabelsAreNeverCutAndLongValuesWrap) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to write the capture settings";
    }
    ASSERT_NO_FATAL_FAILURE(writeTaggedJpeg("IMG_0007.JPG", {600, 400},
                                            {"-FNumber=2.8", "-ExposureTime=0.004",
                                             "-FocalLength=35", "-ExposureCompensation=-0.3",
                                             "-Make=Canon", "-Model=Canon EOS 5D Mark III"}));
    focus("IMG_0007.JPG");
    MetadataInspector inspector(library);
    inspector.resize(300, 800);
    inspector.show();
    ASSERT_TRUE(test::waitUntil([&] { return shown(inspector).sections.contains("Capture"); }, 10000));

    QStandardItemModel* model = inspector.model();
    const QFontMetrics metrics(inspector.tree()->font());
    QStringList checked;
    for (int s = 0; s < 2; ++s) {
        const QStandardItem* section = model->item(s);
        for (int r = 0; r < section->rowCount(); ++r) {
            const QStandardItem* label = section->child(r, 0);
            const QRect shownRect = inspector.tree()->visualRect(label->index());
            EXPECT_GE(shownRect.width() - 8, metrics.horizontalAdvance(label->text()))
                << label->text().toStdString();
            EXPECT_TRUE(label->toolTip().contains(label->text())) << label->text().toStdString();
            checked << label->text();
        }
    }
    EXPECT_TRUE(checked.contains("Exposure Bias"));
    EXPECT_TRUE(checked.contains("Focal Length"));

    // "Canon Canon EOS 5D Mark III" takes two lines; "ƒ/2.8" one.
    auto heightOf = [&](const QString& label) {
        // The inspector may build its rows again while this waits: they are looked up anew.
        const QStandardItem* capture = model->item(1);
        for (int r = 0; capture && r < capture->rowCount(); ++r) {
            if (capture->child(r, 0)->text() == label) {
                return inspector.tree()->visualRect(capture->child(r, 1)->index()).height();
            }
        }
        return 0;
    };
    EXPECT_TRUE(test::waitUntil([&] { return heightOf("Camera") > heightOf("Aperture") * 3 / 2; }))
        << heightOf("Camera") << " against " << heightOf("Aperture");
}

// At the same width the labels of the detailed sections ("Brightness Value", "Focal Len
// In35mm Film", "Pixel XDimension") are whole or wrap onto lines of their row: none is
// cut, and a value reads in its shortest form.
TEST_F(MetadataInspectorTest, DetailedLabelsWrapInsteadOfBeingCut) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to write the capture settings";
    }
    ASSERT_NO_FATAL_FAILURE(writeTaggedJpeg(
        "IMG_0008.JPG", {600, 400},
        {"-BrightnessValue=5.3", "-FocalLengthIn35mmFormat=50", "-ExifImageWidth=600",
         "-ExifImageHeight=400", "-ExposureTime=9997/1000000", "-FocalLength=35",
         "-Make=Canon", "-Model=Canon EOS 5D Mark III"}));
    focus("IMG_0008.JPG");
    MetadataInspector inspector(library);
    inspector.resize(300, 800);
    inspector.show();
    ASSERT_TRUE(test::waitUntil([&] { return shown(inspector).sections.contains("Exif"); }, 10000));
    QCoreApplication::processEvents();  // rows laid out again for the column widths

    QTreeView* tree = inspector.tree();
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    // Lays the text out as the style paints a wrapping item: false when a line runs past
    // the cell or the lines need more height than the row has, where the style elides.
    auto fits = [&](const QModelIndex& index) {
        const QRect cell = tree->visualRect(index);
        const int width = cell.width() - 2 * margin;
        QTextLayout layout(index.data().toString(), tree->font());
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(wrapping);
        qreal height = 0;
        bool withinWidth = true;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height += line.height();
            withinWidth = withinWidth && line.naturalTextWidth() <= width;
        }
        layout.endLayout();
        return withinWidth && height <= cell.height();
    };

    QStandardItemModel* model = inspector.model();
    QStringList checked;
    for (int s = 2; s < model->rowCount(); ++s) {
        const QStandardItem* section = model->item(s);
        for (int r = 0; r < section->rowCount(); ++r) {
            const QModelIndex label = section->child(r, 0)->index();
            EXPECT_TRUE(fits(label)) << label.data().toString().toStdString() << " is cut";
            checked << label.data().toString();
        }
    }
    EXPECT_TRUE(checked.contains("Brightness Value"));
    EXPECT_TRUE(checked.contains("Pixel XDimension"));
    EXPECT_TRUE(checked.contains("Focal Len In35mm Film"));
    EXPECT_TRUE(shown(inspector).rows["Exif"].contains("Exposure Time: 0.009997"))
        << shown(inspector).rows["Exif"].join(" | ").toStdString();
}

TEST_F(MetadataInspectorTest, ARawShotNamesItsSidecarAndAVideoShowsOnlyThePhoto) {
    test::writeFile(folder.filePath("card/IMG_0007.CR3"), QByteArray(2048, 'r'));
    test::writeFile(folder.filePath("card/IMG_0007.xmp"),
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>");
    test::writeFile(folder.filePath("card/CLIP.MOV"), QByteArray(4096, 'v'));
    focus("IMG_0007.CR3");

    MetadataInspector inspector(library);
    inspector.show();
    Shown raw = shown(inspector);
    EXPECT_TRUE(raw.rows["Photo"].contains("Saved To: IMG_0007.xmp"));
    EXPECT_TRUE(raw.help["Saved To"].contains("Read by Lightroom Classic and Capture One"));

    library.setFocusedID(folder.filePath("card/CLIP.MOV"));
    test::waitUntil([] { return false; }, 200);  // nothing may arrive for a video
    const Shown video = shown(inspector);
    EXPECT_EQ(video.sections, QStringList({"Photo"}));
    for (const QString& row : video.rows["Photo"]) {
        EXPECT_FALSE(row.startsWith("Dimensions")) << row.toStdString();
    }
}

}  // namespace
}  // namespace sorvela
