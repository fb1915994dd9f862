#pragma once

#include <QList>
#include <QToolButton>

#include "models/PhotoItem.h"

class QMenu;

namespace sorvela {

class EditStore;
class LibraryViewModel;
class PresetStore;

// The split button through which marked photos leave the card: its main part copies every
// marked photo into the copy destination, its menu exports, changes the destination,
// switches date folders, shares and unmarks. It counts; everything else is the library's.
class CopyButton : public QToolButton {
    Q_OBJECT

public:
    CopyButton(LibraryViewModel& library, PresetStore& presets, EditStore& edits,
               QWidget* parent = nullptr);

    // The marked photos in scan order.
    QList<PhotoItem> markedPhotos() const;
    // The button's text and tooltip for the current marks and destination.
    QString label() const;
    QString help() const;

private:
    void refresh();
    void rebuildMenu();

    LibraryViewModel& library_;
    PresetStore& presets_;
    EditStore& edits_;
    QMenu* menu_;
};

}  // namespace sorvela
