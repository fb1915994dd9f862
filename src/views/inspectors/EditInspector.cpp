/*
 * Builds the Edit tab as two stacked pages: index 0 says "Nothing to Edit", and index 1 holds the
 * histogram and the Light rows. setItem picks the page, binds each row to the focused photo's URL
 * and starts a histogram. The edit store's change signal refreshes the rows when the changed
 * sidecar is that photo's. Histograms and Auto run as keyed background tasks. A histogram is shown
 * only if its image is still current; Auto's values go to the URL captured at the click.
 */
#include "views/inspectors/EditInspector.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "platform/UserDefaults.h"
#include "services/PreviewService.h"
#include "services/ThumbnailService.h"
#include "utilities/AutoTone.h"
#include "utilities/Histogram.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/PresetStore.h"
#include "views/common/Divider.h"
#include "views/common/Symbols.h"
#include "views/inspectors/HistogramView.h"

namespace sorvela {

namespace {

const QString lightExpandedKey = QStringLiteral("editLightExpanded");
// The size requested from the thumbnail service when Auto finds no image for the photo in memory.
constexpr int autoThumbnailSize = 1024;

// Flat, unfocusable buttons in the link colour that turn to the mid colour when disabled, so Auto
// and Reset read as links and grey out.
QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: palette(link); border: none; padding: 0; }"
        "QPushButton:disabled { color: palette(mid); }"));
    return button;
}

// True only for a present item whose extension maps to a known kind other than video; videos and
// unknown extensions get the empty page.
bool isStill(const std::optional<PhotoItem>& item) {
    if (!item) {
        return false;
    }
    const auto kind = MediaKinds::fromExtension(FileURL::pathExtension(item->url));
    return kind && *kind != MediaKind::video;
}

}  // namespace

EditInspector::EditInspector(LibraryViewModel& library, PresetStore& presets, EditStore& edits,
                             QWidget* parent, UserDefaults* defaults)
    : QWidget(parent), library_(library), presets_(presets), edits_(edits),
      defaults_(defaults ? *defaults : UserDefaults::standard()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    // Nothing to edit: no photo, a video, or a file of no known kind.
    auto* empty = new QWidget(pages_);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    auto* symbol = new QLabel(empty);
    symbol->setPixmap(Symbols::icon(QStringLiteral("slider.horizontal.3")).pixmap(32, 32));
    symbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(symbol);
    auto* nothing = new QLabel(Texts::localized("Nothing to Edit"), empty);
    nothing->setAlignment(Qt::AlignCenter);
    QFont titleFont = nothing->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    nothing->setFont(titleFont);
    emptyColumn->addWidget(nothing);
    emptyColumn->addStretch();
    // Added first, so this is index 0; the editing page added later is index 1, which isEditing
    // and setItem rely on.
    pages_->addWidget(empty);

    auto* editing = new QWidget(pages_);
    auto* editColumn = new QVBoxLayout(editing);
    editColumn->setContentsMargins(0, 0, 0, 0);
    editColumn->setSpacing(0);
    auto* scroll = new QScrollArea(editing);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);

    histogram_ = new HistogramView(content);
    auto* histogramFrame = new QVBoxLayout;
    histogramFrame->setContentsMargins(12, 12, 12, 12);
    histogramFrame->addWidget(histogram_);
    contentColumn->addLayout(histogramFrame);
    contentColumn->addWidget(makeDivider(content));

    auto* light = new QVBoxLayout;
    light->setContentsMargins(12, 12, 12, 12);
    light->setSpacing(14);
    auto* header = new QHBoxLayout;
    disclosure_ = new QToolButton(content);
    disclosure_->setText(Texts::localized("Light"));
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setAutoRaise(true);
    disclosure_->setFocusPolicy(Qt::NoFocus);
    QFont headline = disclosure_->font();
    headline.setWeight(QFont::DemiBold);
    disclosure_->setFont(headline);
    // Toggling goes through setLightExpanded, which both shows the change and stores it.
    connect(disclosure_, &QToolButton::clicked, this, [this] { setLightExpanded(!isLightExpanded_); });
    header->addWidget(disclosure_);
    header->addStretch();
    auto_ = linkButton(Texts::localized("Auto"), content);
    auto_->setToolTip(Texts::localized("Set the Light sliders for a balanced exposure"));
    connect(auto_, &QPushButton::clicked, this, &EditInspector::autoTone);
    header->addWidget(auto_);
    reset_ = linkButton(Texts::localized("Reset"), content);
    connect(reset_, &QPushButton::clicked, this, [this] {
        // Writes default-constructed adjustments for the focused photo; with no photo the click
        // does nothing.
        if (item_) {
            edits_.setAdjustments(LightAdjustments(), item_->url);
        }
    });
    header->addWidget(reset_);
    light->addLayout(header);

    rows_ = new QWidget(content);
    auto* rowsColumn = new QVBoxLayout(rows_);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(14);
    // One row per entry of allSliders, in that order; sliders_ keeps the same order.
    for (LightAdjustments::Slider slider : LightAdjustments::allSliders) {
        auto* row = new AdjustmentSlider(slider, rows_);
        sliders_.append(row);
        rowsColumn->addWidget(row);
    }
    light->addWidget(rows_);
    contentColumn->addLayout(light);
    contentColumn->addStretch();
    scroll->setWidget(content);
    editColumn->addWidget(scroll, 1);
    editColumn->addWidget(makeDivider(editing));
    auto* footer = new QLabel(
        Texts::localized("Approximate preview · saved on this computer · double-click a slider to reset it"),
        editing);
    footer->setWordWrap(true);
    QFont small = footer->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    footer->setFont(small);
    QPalette tertiary = footer->palette();
    QColor text = tertiary.color(QPalette::WindowText);
    text.setAlphaF(0.45);
    tertiary.setColor(QPalette::WindowText, text);
    footer->setPalette(tertiary);
    footer->setContentsMargins(12, 7, 12, 7);
    editColumn->addWidget(footer);
    pages_->addWidget(editing);

    connect(&edits_, &EditStore::adjustmentsChanged, this, [this](const QString& sidecar) {
        // The store reports changes by sidecar URL, so the focused photo's sidecar is compared;
        // changes to other photos are ignored.
        if (item_ && FileURL::sidecarURL(item_->url) == sidecar) {
            updateRows();
        }
    });
    // One setting for every window: each Edit tab follows a change made in another.
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == lightExpandedKey) {
            // A missing value counts as open.
            showLightExpanded(defaults_.boolValue(lightExpandedKey).value_or(true));
        }
    });
    // showLightExpanded rather than setLightExpanded, so building the tab does not write the
    // setting back.
    showLightExpanded(defaults_.boolValue(lightExpandedKey).value_or(true));
    // Starts on the empty page with every row unbound and Reset disabled.
    setItem(std::nullopt);
}

EditInspector::~EditInspector() = default;

bool EditInspector::isEditing() const { return pages_->currentIndex() == 1; }

AdjustmentSlider::Binding EditInspector::binding(LightAdjustments::Slider slider, const QString& url) {
    // Both lambdas capture the slider and URL by value and read the store on each call. The setter
    // changes only its own slider within the whole set, so the other sliders' values survive the
    // write.
    return {[this, slider, url] { return edits_.adjustments(url)[slider]; },
            [this, slider, url](double value) {
                LightAdjustments adjustments = edits_.adjustments(url);
                adjustments.set(slider, value);
                edits_.setAdjustments(adjustments, url);
            }};
}

void EditInspector::setItem(const std::optional<PhotoItem>& item) {
    item_ = item;
    const bool editing = isStill(item);
    pages_->setCurrentIndex(editing ? 1 : 0);
    for (AdjustmentSlider* row : sliders_) {
        // item->url is read only when editing is true, which implies the item is present; rows for
        // no photo, a video or an unknown file get an empty binding.
        row->setBinding(editing ? binding(row->slider(), item->url) : AdjustmentSlider::Binding{});
    }
    // Runs after rebinding so each row shows the new photo's values.
    updateRows();
    if (editing) {
        startHistogram();
    }
}

void EditInspector::setImage(const QImage& image) {
    // The same cache key and the same nullness mean the same image data, so it is not measured
    // again.
    if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull()) {
        return;  // the same image object: its histogram is already there
    }
    image_ = image;
    // Off the editing page the image is only stored; the next setItem on a still photo measures
    // it.
    if (isEditing()) {
        startHistogram();
    }
}

void EditInspector::startHistogram() {
    // Measured only while the tab is on screen; it catches up when it is shown.
    if (!isVisible()) {
        histogramStale_ = true;
        return;
    }
    // Cleared before the early returns, so a tab that is shown is not measured again on its next
    // show.
    histogramStale_ = false;
    if (image_.isNull()) {
        // A null image clears the histogram, and the view falls back to its spinner.
        histogram_->setHistogram(std::nullopt);
        return;
    }
    // A drag gives a new image every frame: measure one at a time, and only the newest
    // of those that arrived meanwhile. The previous histogram stays until then.
    if (histogramRunning_) {
        histogramWaiting_ = true;
        return;
    }
    histogramRunning_ = true;
    // The task measures this copy, so later changes to image_ do not affect the run.
    const QImage image = image_;
    histogramTask_.restart(image.cacheKey());
    histogramTask_.run(
        TaskPriority::utility, [image] { return Histogram::make(image, histogramSampleSize); },
        [this, key = image.cacheKey()](const std::optional<Histogram>& histogram) {
            histogramRunning_ = false;
            ++histogramsComputed_;
            // A result for an image that is no longer shown is dropped but still counted.
            if (key == image_.cacheKey() && histogram) {
                histogram_->setHistogram(histogram);
            }
            // Reruns only if a newer image arrived meanwhile. If images A, B and C arrive while A
            // is measured, A's result is dropped and C is measured next; B never is.
            if (std::exchange(histogramWaiting_, false) && key != image_.cacheKey()) {
                startHistogram();
            }
        });
}

void EditInspector::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Catches up on an image that changed while the tab was hidden.
    if (histogramStale_ && isEditing()) {
        startHistogram();
    }
}

void EditInspector::updateRows() {
    // Reset is enabled only when the focused photo has non-empty adjustments.
    const bool hasValues = item_ && !edits_.adjustments(item_->url).isEmpty();
    reset_->setEnabled(hasValues);
    auto_->setEnabled(!isAutoRunning_);
    for (AdjustmentSlider* row : sliders_) {
        row->refresh();
    }
}

void EditInspector::setLightExpanded(bool expanded) {
    showLightExpanded(expanded);
    // Stored after showing; the defaults' change signal then brings the other windows' tabs along.
    defaults_.setValue(lightExpandedKey, expanded);
}

void EditInspector::showLightExpanded(bool expanded) {
    isLightExpanded_ = expanded;
    rows_->setVisible(expanded);
    QPixmap chevron = Symbols::icon(QStringLiteral("chevron.right")).pixmap(12, 12);
    if (expanded) {
        // The right-pointing chevron is turned a quarter turn to point down while the section is
        // open.
        chevron = chevron.transformed(QTransform().rotate(90));
    }
    disclosure_->setIcon(QIcon(chevron));
}

void EditInspector::autoTone() {
    // Clicks with no photo, or while a run is under way, are ignored.
    if (!item_ || isAutoRunning_) {
        return;
    }
    isAutoRunning_ = true;
    auto_->setEnabled(false);
    // The values go to the photo Auto was clicked for, wherever the focus is by then.
    const QString url = item_->url;
    // The preset is taken at the click and used for the whole run.
    const std::optional<DevelopPreset> preset = presets_.activePreset();
    autoTask_.restart(url);
    auto finish = [this, url, preset](const QImage& source) {
        // With no image to measure, the run ends without touching the photo's values.
        if (source.isNull()) {
            autoEnded();
            return;
        }
        autoTask_.run(
            TaskPriority::userInitiated,
            [source, preset]() -> std::optional<LightAdjustments> {
                const auto histogram = Histogram::make(source, histogramSampleSize);
                if (!histogram) {
                    return std::nullopt;
                }
                // If no histogram can be made, nothing is written.
                return AutoTone::adjustments(*histogram, preset);
            },
            [this, url](const std::optional<LightAdjustments>& result) {
                if (result) {
                    // Written to the URL captured at the click, even if another photo has focus by
                    // now.
                    edits_.setAdjustments(*result, url);
                }
                // Reached on success and on failure alike, so Auto is always enabled again.
                autoEnded();
            });
    };
    // Prefer what is in memory: the full decode, else the largest cached thumbnail.
    const QImage cached = PreviewService::shared().cachedImage(url);
    if (!cached.isNull()) {
        // An image in memory is used straight away, without waiting on the thumbnail service.
        finish(cached);
        return;
    }
    // Otherwise a thumbnail is requested with the task's token, and its result is handed to the
    // same finish step.
    autoTask_.deliver(ThumbnailService::shared().thumbnail(url, autoThumbnailSize, autoTask_.token()),
                      finish);
}

void EditInspector::autoEnded() {
    // The task is cancelled before the flag is cleared; updateRows then re-enables Auto.
    autoTask_.cancel();
    isAutoRunning_ = false;
    updateRows();
}

}  // namespace sorvela
