#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "models/DevelopPreset.h"
#include "models/Rating.h"
#include "views/common/ElidedLabel.h"
#include "views/loupe/ZoomState.h"

class QLabel;

namespace sorvela {

class BusyIndicator;
class RatingStarsView;

// The capsule at the bottom of the loupe's photo: the mark, the file name, the stars,
// the place in the list, the zoom, the preset being shown and whether the full-resolution
// image is still loading. It shows exactly what it is given and reads no model.
class LoupeInfoBar : public QWidget {
    Q_OBJECT

public:
    struct Contents {
        QString fileName;
        int position = 1;
        int total = 0;
        bool isChecked = false;
        Rating rating;
        std::optional<ZoomState> zoom;  // none while no image is shown
        std::optional<DevelopPreset> preset;
        bool isLoadingFullResolution = false;
        // The full decode failed: the preview is all there is.
        bool isFullResolutionUnavailable = false;
    };

    explicit LoupeInfoBar(QWidget* parent = nullptr);

    void setContents(const Contents& contents);

    // The width the bar takes in full for a camera's file name, a built-in preset at half
    // strength, a marked, rated photo among thousands, at fit, still loading: the room a
    // loupe should leave it.
    static int typicalWidth();

    // "Fit (25%)" at fit, else "250%".
    static QString zoomText(const ZoomState& zoom);
    // The preset label's tooltip: what is previewed, the summary, what is not shown.
    static QString presetHelp(const DevelopPreset& preset);

    QLabel* markLabel() const { return mark_; }
    QLabel* nameLabel() const { return name_; }
    RatingStarsView* stars() const { return stars_; }
    QLabel* positionLabel() const { return position_; }
    QLabel* zoomLabel() const { return zoom_; }
    QLabel* presetLabel() const { return presetTitle_; }
    BusyIndicator* loadingIndicator() const { return loading_; }
    QLabel* unavailableLabel() const { return unavailable_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* mark_;
    ElidedLabel* name_;
    RatingStarsView* stars_;
    QLabel* position_;
    QWidget* zoomDivider_;
    QLabel* zoom_;
    QWidget* presetDivider_;
    QLabel* presetIcon_;
    ElidedLabel* presetTitle_;
    BusyIndicator* loading_;
    QLabel* unavailable_;
};

}  // namespace sorvela
