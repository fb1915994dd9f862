#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

#include "models/LightAdjustments.h"
#include "models/PhotoItem.h"
#include "views/common/KeyedTask.h"
#include "views/inspectors/AdjustmentSlider.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace sorvela {

class EditStore;
class HistogramView;
class LibraryViewModel;
class PresetStore;
class UserDefaults;

// The Edit tab of the loupe's sidebar: the histogram of the image the loupe shows, and
// the "Light" section with "Auto", "Reset" and the six light sliders of the focused
// photo. Values go straight into the edit store under the shot's key, so a RAW and its
// JPEG share them; the loupe renders from the store and hands the new image back here.
class EditInspector : public QWidget {
    Q_OBJECT

public:
    static constexpr int histogramSampleSize = 512;

    // `defaults` keeps whether "Light" is open; the app's own store when none is given.
    EditInspector(LibraryViewModel& library, PresetStore& presets, EditStore& edits,
                  QWidget* parent = nullptr, UserDefaults* defaults = nullptr);
    ~EditInspector() override;

    // The focused photo.
    void setItem(const std::optional<PhotoItem>& item);
    // The image the loupe shows now, look and adjustments applied; null while it has none.
    void setImage(const QImage& image);

    bool isEditing() const;  // false while "Nothing to Edit" shows
    bool isLightExpanded() const { return isLightExpanded_; }
    void setLightExpanded(bool expanded);
    void autoTone();
    bool isAutoRunning() const { return isAutoRunning_; }

    HistogramView* histogramView() const { return histogram_; }
    QPushButton* autoButton() const { return auto_; }
    QPushButton* resetButton() const { return reset_; }
    QList<AdjustmentSlider*> sliders() const { return sliders_; }
    // How many histograms were computed (each image is measured once).
    int histogramsComputed() const { return histogramsComputed_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AdjustmentSlider::Binding binding(LightAdjustments::Slider slider, const QString& url);
    void updateRows();
    void showLightExpanded(bool expanded);
    // Measures the image shown, only while the tab is on screen.
    void startHistogram();
    void autoEnded();

    LibraryViewModel& library_;
    PresetStore& presets_;
    EditStore& edits_;
    UserDefaults& defaults_;
    std::optional<PhotoItem> item_;
    QImage image_;
    bool isLightExpanded_ = true;
    bool isAutoRunning_ = false;
    // One histogram at a time: the image measured now, and the newest one waiting.
    bool histogramRunning_ = false;
    bool histogramWaiting_ = false;
    int histogramsComputed_ = 0;
    // The image changed while the tab was hidden: measured once it is shown.
    bool histogramStale_ = false;
    KeyedTask<qint64> histogramTask_{this};
    // Auto's run, for the photo it was clicked for.
    KeyedTask<QString> autoTask_{this};

    QStackedWidget* pages_;
    HistogramView* histogram_;
    QToolButton* disclosure_;
    QPushButton* auto_;
    QPushButton* reset_;
    QWidget* rows_;
    QList<AdjustmentSlider*> sliders_;
};

}  // namespace sorvela
