#pragma once

#include <QHash>
#include <QWidget>

#include <optional>

#include "viewmodels/LibraryViewModel.h"

class QHBoxLayout;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace sorvela {

class FilterChip;

// The strip above the grid from which the user narrows and orders what it shows: the
// marked-only chip, the star-rating chip and its menu, one chip per file type of the
// source, "Show All" while a type is hidden, and the sort menu. It owns no data: every
// control shows and sets a field of the library. None takes the keyboard focus.
class FilterBar : public QWidget {
    Q_OBJECT

public:
    explicit FilterBar(LibraryViewModel& library, QWidget* parent = nullptr);

    // "Rating" chip title of a filter: "Unrated", five stars, or n stars and "+".
    static QString label(const LibraryViewModel::RatingFilter& filter);

    FilterChip* markedChip() const { return marked_; }
    FilterChip* ratingChip() const { return rating_; }
    QMenu* ratingMenu() const { return ratingMenu_; }
    // The file-type chips in order, by extension.
    QList<FilterChip*> fileTypeChips() const;
    FilterChip* fileTypeChip(const QString& ext) const;
    QPushButton* showAllButton() const { return showAll_; }
    QToolButton* sortButton() const { return sort_; }
    QMenu* sortMenu() const { return sortMenu_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateMarked();
    void updateRating();
    void updateFileTypes();
    void keepInView(FilterChip* chip);
    void updateSort();
    QMenu* makeRatingMenu();
    QMenu* makeSortMenu();

    LibraryViewModel& library_;
    FilterChip* marked_;
    FilterChip* rating_;
    QMenu* ratingMenu_;
    QScrollArea* fileTypeArea_;
    QHBoxLayout* fileTypeRow_;
    QList<FilterChip*> fileTypeChips_;
    QPushButton* showAll_;
    QToolButton* sort_;
    QMenu* sortMenu_;
};

}  // namespace sorvela
