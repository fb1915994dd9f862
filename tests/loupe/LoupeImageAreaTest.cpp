/*
 * Checks LoupeImageArea's page switching: the info bar and the Copy button slot stay on top of
 * whichever page is shown, a photo after a non-photo page opens fitted, and the Can't Preview
 * description is never cut off. The fixture sets up an 800 × 600 area with info bar contents and a
 * button in the copy slot, shows it, and switches the overlays on. The pages table pairs each page
 * with a lambda that shows it, so the tests can walk every change from one page to another.
 */
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "support/TestSupport.h"
#include "views/common/EmptyStateView.h"
#include "views/loupe/LoupeImageArea.h"
#include "views/loupe/LoupeInfoBar.h"
#include "views/loupe/ZoomableImageView.h"

using namespace sorvela;

namespace {

class LoupeImageAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        area.resize(800, 600);
        LoupeInfoBar::Contents contents;
        contents.fileName = "fujifilm_s5pro_stripped.raf";
        contents.total = 2;
        area.infoBar()->setContents(contents);
        area.copyButtonSlot()->layout()->addWidget(new QPushButton("Copy 2 Photos"));
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        // The overlays are switched on before any page is shown, so the tests check only their
        // stacking.
        area.setOverlaysShown(true, true, false);
    }

    // Whether a click on the overlay's middle would reach it, rather than the page.
    bool isOnTop(QWidget* overlay) {
        // childAt returns the deepest widget at the point, so a page stacked above the overlay
        // would be hit instead of the overlay or one of its children.
        QWidget* hit = area.childAt(overlay->geometry().center());
        return overlay->isVisible() && (hit == overlay || overlay->isAncestorOf(hit));
    }

    // A flat 400 × 300 fill; tests pass different colours so that each step shows a different
    // image.
    QImage photo(QColor colour) const {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    LoupeImageArea area{std::nullopt};
};

struct Page {
    const char* name;
    std::function<void(LoupeImageArea&, const QImage&)> show;
};

// pages[0] must stay the image page: the zoom test uses it as the photo before and after each
// page.
const Page pages[] = {
    {"image", [](LoupeImageArea& a, const QImage& image) { a.showImage(image, {4000, 3000}); }},
    {"Can't Preview",
     [](LoupeImageArea& a, const QImage&) { a.showUnreadable(QString("canon_powershot_s40_stripped.crw")); }},
    {"spinner", [](LoupeImageArea& a, const QImage&) { a.showSpinner(); }},
    {"nothing", [](LoupeImageArea& a, const QImage&) { a.showNothing(); }},
};

// Whatever page came before, the info bar and the Copy button stay above the one shown.
TEST_F(LoupeImageAreaTest, OverlaysStayAboveEveryPage) {
    // Sixteen changes, each page also following itself.
    for (const Page& from : pages) {
        for (const Page& to : pages) {
            from.show(area, photo(Qt::darkGreen));
            to.show(area, photo(Qt::darkBlue));
            const std::string step = std::string(from.name) + " → " + to.name;
            EXPECT_TRUE(isOnTop(area.infoBar())) << step;
            EXPECT_TRUE(isOnTop(area.copyButtonSlot())) << step;
        }
    }
}

// A photo of the same size keeps the zoom of the one before it, but after a page that was
// not a photo it opens fitted.
TEST_F(LoupeImageAreaTest, APhotoAfterAnythingElseOpensFitted) {
    ZoomableImageView* zoom = area.zoomView();
    for (const Page& between : pages) {
        pages[0].show(area, photo(Qt::darkGreen));
        QCoreApplication::processEvents();  // the page is laid out before it is zoomed
        // The fitted magnification is measured, not computed, once the fit animation has ended.
        zoom->perform(ZoomRequest::Command::fit);
        ASSERT_TRUE(test::waitUntil([&] { return !zoom->isAnimating(); }));
        const double fit = zoom->magnification();
        // Toggling must zoom to more than twice the fit, so a reset to fit is clear in the final
        // check.
        zoom->perform(ZoomRequest::Command::toggle);
        ASSERT_TRUE(test::waitUntil([&] { return !zoom->isAnimating(); }));
        ASSERT_GT(zoom->magnification(), fit * 2) << between.name;

        between.show(area, photo(Qt::darkBlue));
        QCoreApplication::processEvents();
        pages[0].show(area, photo(Qt::darkRed));
        QCoreApplication::processEvents();
        ASSERT_TRUE(test::waitUntil([&] { return !zoom->isAnimating(); }));
        // Only an image page in between keeps the zoom, since the photo that follows is the same
        // size.
        if (std::string(between.name) == "image") {
            EXPECT_GT(zoom->magnification(), fit * 2) << "a sharper image keeps the zoom";
        } else {
            // EXPECT_DOUBLE_EQ allows only rounding-level differences, so the photo must open
            // exactly fitted.
            EXPECT_DOUBLE_EQ(zoom->magnification(), fit) << "after " << between.name;
        }
    }
}

// The second line of "Can't Preview" is never cut off at the bottom.
TEST_F(LoupeImageAreaTest, CantPreviewShowsItsWholeDescription) {
    // At 500 pixels the description wraps onto more lines than at 800, so both heights are
    // checked.
    for (const int width : {800, 500}) {
        area.resize(width, 600);
        area.showUnreadable(QString("canon_powershot_s40_stripped.crw"));
        QCoreApplication::processEvents();
        const QList<QLabel*> labels = area.unreadableView()->findChildren<QLabel*>();
        bool found = false;
        for (const QLabel* label : labels) {
            if (!label->text().contains("may be damaged")) {
                continue;
            }
            found = true;
            // The wrapped text's bounding box within the label's contents rectangle is the space
            // the text needs; it must fit both across and down.
            const QRect needed = label->fontMetrics().boundingRect(
                label->contentsRect(), Qt::TextWordWrap | int(label->alignment()), label->text());
            EXPECT_LE(needed.width(), label->contentsRect().width()) << width;
            EXPECT_LE(needed.height(), label->contentsRect().height()) << width;
        }
        // Without this, a changed description text would let the test pass with nothing checked.
        EXPECT_TRUE(found);
    }
}

}  // namespace
