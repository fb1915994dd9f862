#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "models/PhotoItem.h"

class QCheckBox;
class QFontMetricsF;
class QLabel;
class QPushButton;

namespace sorvela {

class DeletePreviewStrip;
class LibraryViewModel;

// The confirmation before photos are deleted: what goes and how (erased at once on a
// card, else moved to the Trash), small thumbnails, an offer to include the other files of
// the same shots, and Cancel or the destructive button. The library decides and deletes;
// the sheet shows `pendingDeletion` and answers with `confirmDeletion()` or by clearing it.
class DeleteSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 420;
    static constexpr int maximumPairedNames = 5;

    DeleteSheet(LibraryViewModel& library, QWidget* parent);

    // The title for the pending photos (paired files not counted).
    static QString title(const QList<PhotoItem>& items, bool permanently);
    // The title as shown in `width`: a long file name cut in its middle. The whole title
    // stays the label's tooltip and accessible name.
    static QString fittedTitle(const QList<PhotoItem>& items, bool permanently,
                               const QFontMetricsF& metrics, qreal width);
    // The destructive button's title for the number of files that will go.
    static QString buttonTitle(qsizetype total, bool permanently);
    // The kinds of the files, such as "JPG/RAW".
    static QString kinds(const QList<PhotoItem>& items);

    // Cancel: nothing is deleted.
    void reject() override;

protected:
    // Return and Enter never confirm: one key must not erase a card's files.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    LibraryViewModel& library_;
    QLabel* icon_;
    QLabel* title_;
    DeletePreviewStrip* preview_;
    QLabel* explanation_;
    QCheckBox* pairedFiles_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

}  // namespace sorvela
