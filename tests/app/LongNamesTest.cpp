#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "app/SorvelaApp.h"
#include "support/AppWindows.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/ElidedLabel.h"
#include "views/common/ElidedText.h"
#include "views/grid/GridStatusBar.h"
#include "views/loupe/LoupeInfoBar.h"
#include "views/shell/RootView.h"
#include "views/shell/VolumeRow.h"

namespace sorvela {
namespace {

const QString longName = QStringLiteral("orient7_transverse_landscape.jpg");
const QString ellipsis = QStringLiteral("…");

// What `label` shows at its present width: a shortened label's own text, else as much of
// the text as fits before the label's edge cuts it off.
QString shownText(const QLabel* label) {
    if (const auto* elided = qobject_cast<const ElidedLabel*>(label)) {
        return elided->shownText();
    }
    const QFontMetricsF metrics(label->font());
    QString text = label->text();
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > label->contentsRect().width()) {
        text.chop(1);
    }
    return text;
}

QString accessibleName(QLabel* label) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QLabel* labelWithText(const QWidget* widget, const QString& text) {
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// A name cut to fit: it says so with "…", keeps its end, and stays whole for the
// tooltip and for assistive technology.
void expectElided(QLabel* label, const QString& name, const QString& end) {
    const QString shown = shownText(label);
    EXPECT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(end)) << shown.toStdString();
    EXPECT_TRUE(label->toolTip().contains(name)) << label->toolTip().toStdString();
    EXPECT_EQ(accessibleName(label), name);
}

TEST(LongNames, TheLoupeInfoBarOfANarrowWindowElidesTheNameKeepingItsExtension) {
    QTemporaryDir folder;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // Longer than a window at its least width leaves room for.
    const QString photoName = QStringLiteral(
        "orient7_transverse_landscape_north_pier_at_dusk_with_the_ferry_leaving_and_gulls_overhead."
        "jpg");
    ASSERT_TRUE(image.save(folder.filePath(photoName), "JPEG"));
    SorvelaApp app(test::quietDesktop());
    auto* window = static_cast<MainWindow*>(app.openMainWindow());
    // As narrow as the window goes.
    window->resize(1, 820);
    app.library().setSourceURL(folder.path());
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->rootView()->detailState() == RootView::DetailState::content; }));
    // As at first launch: the Info tab beside the photo, whatever earlier tests chose.
    app.library().setShowsInspector(true);
    app.library().setInspectorTab(LibraryViewModel::InspectorTab::info);
    app.library().moveFocus(LibraryViewModel::MoveDirection::right);
    app.library().setViewMode(LibraryViewModel::ViewMode::loupe);
    LoupeInfoBar* bar = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        bar = window->findChild<LoupeInfoBar*>();
        return bar != nullptr && bar->isVisible() && bar->nameLabel()->text() == photoName;
    }));
    EXPECT_EQ(window->width(), window->minimumWidth());
    expectElided(bar->nameLabel(), photoName, ".jpg");
    app.library().setSourceURL(std::nullopt);
}

// Other labels that name a file or a folder, each in less room than its name needs.
TEST(LongNames, EveryLabelThatNamesAFileOrVolumeElidesIt) {
    struct Case {
        const char* label;
        std::function<std::unique_ptr<QWidget>()> make;
        QString name;
        QString end;
    };
    const QString longFile = QStringLiteral("wedding_ceremony_second_shooter_DSC_0412.NEF");
    const QString cardName = QStringLiteral("WEDDING_BACKUP_CARD_SECOND_BODY");
    const QList<Case> cases{
        {"grid status bar",
         [&] {
             auto bar = std::make_unique<GridStatusBar>();
             bar->setCounts({.visible = 1,
                             .scanned = 1,
                             .focused = PhotoItem{"/card/" + longFile, 4096, std::nullopt}});
             return bar;
         },
         longFile, ".NEF"},
        {"sidebar volume row",
         [&] {
             return std::make_unique<VolumeRow>(
                 VolumeInfo{"/media/card", cardName, true, std::nullopt, std::nullopt}, false);
         },
         cardName, "BODY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<QWidget> widget = c.make();
        widget->resize(240, widget->sizeHint().height());
        widget->show();
        QLabel* label = labelWithText(widget.get(), c.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(widget->width(), 240);
        expectElided(label, c.name, c.end);
    }
}

TEST(LongNames, AFileNameKeepsItsExtensionHoweverNarrow) {
    const QFontMetricsF metrics(QApplication::font());
    const qreal full = metrics.horizontalAdvance(longName);
    EXPECT_EQ(ElidedText::middle(longName, metrics, full), longName);
    for (const qreal fraction : {0.6, 0.35, 0.2}) {
        SCOPED_TRACE(fraction);
        const QString shown = ElidedText::middle(longName, metrics, full * fraction);
        EXPECT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(".jpg")) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), full * fraction);
    }
    // Too narrow even for the extension and the sign: the sign and the extension, cut.
    EXPECT_EQ(ElidedText::middle(longName, metrics, 1), ellipsis + ".jpg");
    // A sentence or a folder named by a date has no extension to keep.
    const QString scanning = QStringLiteral("Scanning Holiday 2024.05.01…");
    EXPECT_EQ(
        ElidedText::middle(scanning, metrics, metrics.horizontalAdvance(scanning) / 2),
        metrics.elidedText(scanning, Qt::ElideMiddle, metrics.horizontalAdvance(scanning) / 2));
}

}  // namespace
}  // namespace sorvela
