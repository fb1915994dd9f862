/*
 * Tests the filter bar and the toolbar search field against a scanned library. FilterBarTest fills
 * a folder with three photos and 1,234 small raw files, so that counts need a digit group
 * separator. It then checks the file type, marked and rating chips and the sort menu, with each
 * click or menu action going to the library and the chip reading its state back. SearchFieldTest
 * puts a search field in a main window's toolbar, with a button holding the focus elsewhere. It
 * checks how typing, Escape, Return, the clear button, focus requests, menus and other windows
 * change the search text and whether the search holds the keys.
 */
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "views/common/SearchFocus.h"
#include "views/filterbar/FilterBar.h"
#include "views/filterbar/FilterChip.h"
#include "views/filterbar/SearchField.h"

namespace sorvela {
namespace {

using RatingFilter = LibraryViewModel::RatingFilter;

class FilterBarTest : public test::ShellFixture {
protected:
    void SetUp() override {
        const QString folder = photoFolder(3);
        // 1,234 is large enough to need a digit group separator in the count text.
        for (int i = 0; i < 1234; ++i) {
            // The contents are a placeholder; the NEF extension is what gives the second file type
            // chip.
            test::writeFile(QStringLiteral("%1/raw/DSC_%2.NEF").arg(folder).arg(i), "raw");
        }
        open(folder);
        // 3 photos plus 1,234 raw files make 1,237 items, so the raw subfolder is scanned too.
        ASSERT_EQ(library->items().size(), 1237);
    }
};

TEST_F(FilterBarTest, FileTypeChipsCountInTheLocalesFormatAndStrikeThroughWhenHidden) {
    // The default locale is saved and put back around the German sections, so later tests keep the
    // original one.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FilterBar bar(*library);
    QLocale::setDefault(previous);
    ASSERT_EQ(bar.fileTypeChips().size(), 2);
    FilterChip* jpeg = bar.fileTypeChip("JPG");
    FilterChip* nef = bar.fileTypeChip("NEF");
    ASSERT_NE(nef, nullptr);
    EXPECT_EQ(bar.fileTypeChips().first(), jpeg);  // in the library's order
    // Read under the German default, the count groups with a dot. The later check, made after the
    // locale is restored, expects that locale's form, so the text follows the default locale when
    // read.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(nef->countText(), "1.234");
    QLocale::setDefault(previous);
    EXPECT_TRUE(nef->isOn());
    EXPECT_FALSE(nef->isStruckThrough());
    EXPECT_EQ(nef->toolTip(), "Hide .NEF files");
    EXPECT_FALSE(bar.showAllButton()->isVisibleTo(&bar));

    // Hiding NEF leaves only the 3 JPEGs visible and reveals the show-all button.
    QTest::mouseClick(nef, Qt::LeftButton);
    EXPECT_TRUE(library->hiddenExtensions().contains("NEF"));
    EXPECT_FALSE(nef->isOn());
    EXPECT_TRUE(nef->isStruckThrough());
    EXPECT_EQ(nef->toolTip(), "Show .NEF files");
    EXPECT_EQ(library->visibleItems().size(), 3);
    EXPECT_EQ(nef->countText(), QLocale().toString(1234));  // the count stays shown while off
    EXPECT_TRUE(bar.showAllButton()->isVisibleTo(&bar));

    // With JPG hidden as well nothing is visible; the show-all button then clears every hidden
    // extension at once.
    QTest::mouseClick(jpeg, Qt::LeftButton);
    EXPECT_TRUE(library->visibleItems().isEmpty());
    QTest::mouseClick(bar.showAllButton(), Qt::LeftButton);
    EXPECT_TRUE(library->hiddenExtensions().isEmpty());
    EXPECT_EQ(library->visibleItems().size(), 1237);
    EXPECT_TRUE(nef->isOn());
    EXPECT_FALSE(bar.showAllButton()->isVisibleTo(&bar));
}

TEST_F(FilterBarTest, TheMarkedChipCountsEveryMarkAndIsOffOnlyWhenThereAreNone) {
    FilterBar bar(*library);
    FilterChip* marked = bar.markedChip();
    EXPECT_EQ(marked->title(), "Marked");
    // With no marks, the chip starts disabled.
    EXPECT_FALSE(marked->isEnabled());
    EXPECT_EQ(marked->toolTip(), "Show only marked files");
    library->toggleChecked(library->visibleItems().at(0).url);
    library->toggleChecked(library->visibleItems().at(1).url);
    EXPECT_TRUE(marked->isEnabled());
    EXPECT_EQ(marked->countText(), "2");
    QTest::mouseClick(marked, Qt::LeftButton);
    EXPECT_TRUE(library->showsOnlyChecked());
    EXPECT_TRUE(marked->isOn());
    EXPECT_EQ(marked->toolTip(), "Show all files");
    library->setCheckedIDs({});
    EXPECT_TRUE(marked->isEnabled());  // on with nothing marked: still switchable off
    QTest::mouseClick(marked, Qt::LeftButton);
    EXPECT_FALSE(library->showsOnlyChecked());
    // Switched off with nothing marked, it becomes disabled again.
    EXPECT_FALSE(marked->isEnabled());
}

TEST_F(FilterBarTest, TheRatingChipNamesItsFilterAndItsMenuSetsIt) {
    // label is static, so it is checked without a bar. Lower minimums end in +, while the highest
    // has none.
    EXPECT_EQ(FilterBar::label(RatingFilter::unrated()), "Unrated");
    EXPECT_EQ(FilterBar::label(RatingFilter::atLeast(*Rating::fromRawValue(5))),
              QString::fromUtf8("\u2605\u2605\u2605\u2605\u2605"));
    EXPECT_EQ(FilterBar::label(RatingFilter::atLeast(*Rating::fromRawValue(3))),
              QString::fromUtf8("\u2605\u2605\u2605+"));

    FilterBar bar(*library);
    EXPECT_EQ(bar.ratingChip()->title(), "Rating");
    EXPECT_FALSE(bar.ratingChip()->isOn());
    EXPECT_EQ(bar.ratingChip()->toolTip(), "Filter by star rating");
    QStringList entries;
    for (QAction* action : bar.ratingMenu()->actions()) {
        entries << (action->isSeparator() ? "-" : action->text());
    }
    // Separators are actions too, so they take up indexes in this list.
    EXPECT_EQ(entries, (QStringList{"Any Rating", "-", QString::fromUtf8("\u2605\u2605\u2605\u2605\u2605"),
                                    QString::fromUtf8("\u2605\u2605\u2605\u2605+"),
                                    QString::fromUtf8("\u2605\u2605\u2605+"),
                                    QString::fromUtf8("\u2605\u2605+"), QString::fromUtf8("\u2605+"), "-",
                                    "Unrated"}));
    // Index 4 skips Any Rating, the first separator and two higher minimums, landing on the third.
    bar.ratingMenu()->actions().at(4)->trigger();
    EXPECT_EQ(library->ratingFilter(), RatingFilter::atLeast(*Rating::fromRawValue(3)));
    EXPECT_EQ(bar.ratingChip()->title(), QString::fromUtf8("\u2605\u2605\u2605+"));
    EXPECT_TRUE(bar.ratingChip()->isOn());
    EXPECT_TRUE(bar.ratingMenu()->actions().at(4)->isChecked());
    // Any Rating removes the filter, and the chip title returns to Rating.
    bar.ratingMenu()->actions().at(0)->trigger();
    EXPECT_FALSE(library->ratingFilter().has_value());
    EXPECT_EQ(bar.ratingChip()->title(), "Rating");
}

TEST_F(FilterBarTest, TheSortMenuNamesTheOrderAndItsDirection) {
    FilterBar bar(*library);
    EXPECT_EQ(bar.sortButton()->text(), "Capture Date");
    EXPECT_EQ(bar.sortButton()->toolTip(), "Sort by capture date, oldest first");
    QStringList entries;
    for (QAction* action : bar.sortMenu()->actions()) {
        entries << action->text();
    }
    // The headings Sort By and Order are entries too, so indexes 3 and 6 below are File Size and
    // Newest First.
    EXPECT_EQ(entries, (QStringList{"Sort By", "Capture Date", "File Name", "File Size", "Order",
                                    "Oldest First", "Newest First"}));
    bar.sortMenu()->actions().at(3)->trigger();
    bar.sortMenu()->actions().at(6)->trigger();
    EXPECT_EQ(library->sortOrder(), LibraryViewModel::SortOrder::fileSize);
    EXPECT_FALSE(library->sortsAscending());
    // For file size, the descending direction reads as largest first.
    EXPECT_EQ(bar.sortButton()->toolTip(), "Sort by file size, largest first");
}

class SearchFieldTest : public test::ShellFixture {
protected:
    void SetUp() override {
        open(photoFolder(4));
        auto* toolbar = window.addToolBar("Toolbar");
        field = new SearchField(*library, toolbar);
        toolbar->addWidget(field);
        other = new QPushButton("elsewhere", &window);
        window.setCentralWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The focus starts on the other button, so the search does not hold the keys at first.
        other->setFocus();
    }
    // Asks whether the search holds the keys in this test's window.
    bool searchFocused() const { return SearchFocus::shared().isHeld(&window); }

    QMainWindow window;
    SearchField* field = nullptr;
    QPushButton* other = nullptr;
};

TEST_F(SearchFieldTest, TypingFiltersAndEscapeClearsAndGivesTheFocusBack) {
    EXPECT_EQ(field->width(), SearchField::fixedWidth);
    EXPECT_EQ(field->textField()->placeholderText(), "Search file names");
    EXPECT_FALSE(searchFocused());
    field->textField()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return searchFocused(); }));
    // Typing 0003 narrows four photos to the one whose name contains it.
    QTest::keyClicks(field->textField(), "0003");
    EXPECT_EQ(library->searchText(), "0003");
    EXPECT_EQ(library->visibleItems().size(), 1);
    EXPECT_TRUE(field->clearButton()->isVisibleTo(field));
    // Escape clears the text, gives up the focus and releases the keys at once.
    QTest::keyClick(field->textField(), Qt::Key_Escape);
    EXPECT_EQ(library->searchText(), "");
    EXPECT_FALSE(field->textField()->hasFocus());
    EXPECT_FALSE(searchFocused());
    EXPECT_FALSE(field->clearButton()->isVisibleTo(field));
}

TEST_F(SearchFieldTest, ReturnKeepsTheTextAndTheClearButtonKeepsTheFocus) {
    field->textField()->setFocus();
    QTest::keyClicks(field->textField(), "  ");
    EXPECT_TRUE(field->clearButton()->isVisibleTo(field));  // spaces count as text
    // Return ends the hold but keeps the text, spaces included.
    QTest::keyClick(field->textField(), Qt::Key_Return);
    EXPECT_EQ(library->searchText(), "  ");
    EXPECT_FALSE(searchFocused());
    field->textField()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return searchFocused(); }));
    // The clear button empties the text but leaves the focus in the field.
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(library->searchText(), "");
    EXPECT_TRUE(field->textField()->hasFocus());
}

TEST_F(SearchFieldTest, AFocusRequestIsHonouredOnceAndReset) {
    SearchFocus& focus = SearchFocus::shared();
    focus.requestSearch(&window);
    // The request is already consumed when taken here, while the focus itself arrives only later.
    EXPECT_FALSE(focus.takeSearchRequest(&window));
    ASSERT_TRUE(test::waitUntil([&] { return field->textField()->hasFocus(); }));
    EXPECT_TRUE(searchFocused());
    focus.requestSearch(&window);  // already focused: only the request is answered
    EXPECT_FALSE(focus.takeSearchRequest(&window));
    EXPECT_TRUE(field->textField()->hasFocus());
}

// A menu opened over the field, or another window coming forward, takes the focus only for
// a while: the search keeps the keys, so what is typed next is not taken as a photo command.
TEST_F(SearchFieldTest, AMenuOrAnotherWindowDoesNotEndTheSearch) {
    field->textField()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return searchFocused(); }));

    QMenu menu;
    menu.addAction("Anything");
    menu.popup(window.geometry().center());
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == &menu; }));
    // The open popup takes the focus, but the search still holds the keys.
    EXPECT_TRUE(searchFocused());
    menu.close();
    ASSERT_TRUE(test::waitUntil([&] { return field->textField()->hasFocus(); }));
    EXPECT_TRUE(searchFocused());

    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    // Activating another window takes the focus from the field but keeps the hold, and returning
    // to the window gives the focus back.
    ASSERT_TRUE(test::waitUntil([&] { return !field->textField()->hasFocus(); }));
    EXPECT_TRUE(searchFocused());
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::waitUntil([&] { return field->textField()->hasFocus(); }));
    EXPECT_TRUE(searchFocused());

    // Moving to another control does end it.
    other->setFocus();
    EXPECT_FALSE(searchFocused());
}

}  // namespace
}  // namespace sorvela
