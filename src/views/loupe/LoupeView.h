#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "models/PhotoItem.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/loupe/LoupeServices.h"
#include "views/loupe/ZoomState.h"

class QAction;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace sorvela {

class EditStore;
class LoupeImageArea;
class LoupeImageLoader;
class PresetStore;

// The single-photo view: the focused photo through its look as large as the area allows,
// with its info bar and Copy button, the filmstrip beneath and the inspector column with
// its Info, Edit and Presets tabs beside it, opened and closed by toggles in the window's
// toolbar. It owns only view state; the library's key handling and menus move the focus,
// mark, rate and zoom.
//
// The library content view makes a new one each time loupe mode is entered.
class LoupeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int inspectorMinimumWidth = 240;
    static constexpr int inspectorIdealWidth = 300;
    static constexpr int inspectorMaximumWidth = 440;

    // The least width of a loupe with its inspector open in which the info bar shows a
    // camera's file name, a built-in preset and its other elements whole.
    static int leastWidthWithInspector();

    using InspectorTab = LibraryViewModel::InspectorTab;
    // Opens the photo's context menu at a global position.
    using PhotoMenu = std::function<void(const PhotoItem& item, const QPoint& globalPos)>;

    LoupeView(LibraryViewModel& library, PresetStore& presets, EditStore& edits,
              QWidget* parent = nullptr, LoupeServices services = LoupeServices::shared());
    ~LoupeView() override;

    // The image's context menu; none until one is set.
    void setPhotoMenu(PhotoMenu menu) { photoMenu_ = std::move(menu); }

    // Places for views made elsewhere: the filmstrip under the photo, the Copy button
    // over it, and the inspector tabs. Each holds a placeholder until filled.
    QWidget* filmstripSlot() const { return filmstripSlot_; }
    QWidget* copyButtonSlot() const;
    QWidget* inspectorSlot(InspectorTab tab) const;
    // Puts `content` into a slot, replacing what was there.
    static void fill(QWidget* slot, QWidget* content);

    LoupeImageArea* imageArea() const { return area_; }
    const LoupeImageLoader& loader() const { return *loader_; }
    const ZoomState& zoom() const { return zoom_; }
    // The Info, Edit and Presets toggles go into the window's toolbar, shown there while
    // this view is; the toolbar keeps them until this view goes.
    void placeInspectorToggles(QToolBar& toolbar);
    QToolButton* inspectorToggle(InspectorTab tab) const;
    QWidget* inspectorColumn() const { return column_; }
    QSplitter* splitter() const { return splitter_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QToolButton* makeToggle(InspectorTab tab, const QString& title, const QString& symbol,
                            const QString& help);
    void restartLoad();
    void restartLoadSoon();
    void showLoadedState();
    void refreshInfoBar();
    void refreshOverlays(bool animated);
    void refreshInspector();
    void refreshToggleTints();
    void columnMoved();

    LibraryViewModel& library_;
    PresetStore& presets_;
    EditStore& edits_;
    LoupeImageLoader* loader_;
    ZoomState zoom_;
    bool restartPending_ = false;
    PhotoMenu photoMenu_;

    LoupeImageArea* area_;
    QWidget* filmstripSlot_;
    QSplitter* splitter_;
    QWidget* column_;
    QStackedWidget* tabs_;
    QPointer<QWidget> toggleGroup_;
    QList<QToolButton*> toggles_;
    QPointer<QToolBar> toolbar_;
    QPointer<QAction> toolbarItem_;
};

}  // namespace sorvela
