#pragma once

#include <QWidget>

#include <optional>

#include "models/ExifInfo.h"
#include "models/MetadataSection.h"
#include "views/common/KeyedTask.h"
#include "views/inspectors/MetadataRows.h"

class QStandardItemModel;
class QTreeView;

namespace sorvela {

class LibraryViewModel;

// The Info tab of the loupe's sidebar: the photo's file, size, dimensions, rating, where
// the rating is saved and its mark; its capture settings; then every property the file
// carries, section by section. All of it is one read-only tree, so a file with hundreds of
// properties costs one view, not a widget per row. Values can be selected and copied.
//
// The capture summary shows from the cache at once; the rest is read for each photo in a
// load keyed by the photo, and a load for an earlier photo is never applied.
class MetadataInspector : public QWidget {
    Q_OBJECT

public:
    // Follows the library's focused photo, its mark, rating and where the rating goes,
    // while it is on screen; shown again, it catches up.
    explicit MetadataInspector(LibraryViewModel& library, QWidget* parent = nullptr);
    // Shows only what setPhoto() hands it.
    explicit MetadataInspector(QWidget* parent = nullptr);

    void setPhoto(const std::optional<MetadataRows::Photo>& photo);

    // The tree's model: one top-level row per section (its title), the section's rows
    // below it with the label in column 0 and the value in column 1.
    QStandardItemModel* model() const { return model_; }
    QTreeView* tree() const { return tree_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followLibrary();
    void rebuild();
    void copySelection();
    // Makes the label column as wide as the Photo and Capture labels need whole, and the
    // longest word of the detailed sections' labels, which wrap; up to half the width.
    void fitLabelColumn(const QStringList& wholeLabels, const QStringList& wrappingLabels);
    void applyLabelColumnWidth();
    // Row heights follow the columns' widths, so that long values wrap; once per turn of
    // the event loop however often the width changes.
    void relayoutRowsSoon();

    QStandardItemModel* model_;
    QTreeView* tree_;
    std::optional<MetadataRows::Photo> photo_;
    std::optional<ExifInfo> exif_;
    QList<MetadataSection> sections_;
    KeyedTask<QString> load_{this};
    int loadsPending_ = 0;
    LibraryViewModel* library_ = nullptr;
    // The library changed while the tab was hidden, or a read was stopped by hiding it.
    bool isStale_ = false;
    int labelColumnWidth_ = 0;
    bool relayoutPending_ = false;
};

}  // namespace sorvela
