#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "views/common/KeyedTask.h"
#include "views/presets/PresetGridView.h"

class QToolButton;

namespace sorvela {

class AlertDialog;
class CurrentPresetCard;
class LibraryViewModel;
class PresetSearchField;
class PresetStore;
class PresetTileRenderer;
class UserDefaults;

// The Presets tab of the loupe's sidebar: the current preset card, a search field, the
// grid of presets by section previewed on the focused photo, and a bar to import, remove,
// switch previews and show the presets folder. Preset files and folders dropped on it are
// imported; problems the store reports are shown in a "Preset Problem" alert.
class PresetInspector : public QWidget {
    Q_OBJECT

public:
    static constexpr int sourcePixelSize = 240;

    // `renderer` and `defaults` (which keeps the preview switch) default to the app's own.
    PresetInspector(LibraryViewModel& library, PresetStore& store, QWidget* parent = nullptr,
                    PresetTileRenderer* renderer = nullptr, UserDefaults* defaults = nullptr);
    ~PresetInspector() override;

    // Presets whose title contains the trimmed query, ignoring case and accents; all of
    // them while the query is blank.
    static QList<DevelopPreset> matching(const QList<DevelopPreset>& presets, const QString& query);
    // The grid's sections for the store's presets and a query.
    static QList<PresetGridSection> sections(const PresetStore& store, const QString& query);

    void toggle(const QString& category);

    PresetGridView* grid() const { return grid_; }
    PresetSearchField* searchField() const { return search_; }
    bool showsPreviews() const { return showsPreviews_; }
    // The "no results" text over the grid; empty while hidden.
    QString placeholderText() const;
    QPointer<AlertDialog> alert() const { return alert_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void loadSource();
    void updateBottomBar();
    void showProblem();
    void setDropTargeted(bool targeted);

    LibraryViewModel& library_;
    PresetStore& store_;
    UserDefaults& defaults_;
    CurrentPresetCard* card_;
    PresetSearchField* search_;
    PresetGridView* grid_;
    QWidget* placeholder_;
    QToolButton* remove_;
    QToolButton* previews_;
    QString query_;
    bool showsPreviews_ = true;
    bool isDropTargeted_ = false;
    // The thumbnail of the focused photo that the tiles preview on.
    KeyedTask<QString> sourceLoad_{this};
    QPointer<AlertDialog> alert_;
};

}  // namespace sorvela
