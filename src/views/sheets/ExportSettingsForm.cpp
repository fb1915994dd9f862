/*
 * Lays out the export option rows and mirrors one ExportSettings value in them. A user edit on any
 * control goes through change, which copies the held settings, applies the edit, redisplays the
 * copy with setValue and then emits settingsChanged. setValue is the way values enter the widgets;
 * it blocks or sidesteps the controls' own signals, so showing a value never announces it. PNG
 * swaps the quality row for the bit-depth row, and the look row shows only while a look title is
 * held.
 */
#include "views/sheets/ExportSettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

#include "platform/Texts.h"
#include "views/sheets/MenuText.h"
#include "views/sheets/SegmentedControl.h"

namespace sorvela {

namespace {

// The slider works in hundredths of the quality.
constexpr int minimumQuality = 50;
// Slider bounds in percent: a stored quality of 0.9 sits at 90; values outside 50 to 100 are
// clamped on the slider only.
constexpr int maximumQuality = 100;

// The order matches the segment titles, so a segment index and a position in this list are the
// same number.
const QList<ExportSettings::Format> formats = {
    ExportSettings::Format::jpeg, ExportSettings::Format::heif, ExportSettings::Format::png};

}  // namespace

int ExportSettingsForm::qualityPercent(double quality) {
    // Rounds to the nearest whole percent, for example 0.876 gives lround(87.6) = 88.
    return static_cast<int>(std::lround(quality * 100));
}

QString ExportSettingsForm::note(const ExportSettings& settings) {
    const QString raw =
        Texts::localized("RAW files are exported from the camera's full-size embedded preview.");
    // Each format returns its own sentence with the RAW remark put in for %@; PNG also inserts a
    // size range chosen by the bit depth.
    switch (settings.format) {
        case ExportSettings::Format::jpeg:
            return Texts::format(Texts::localized("Smallest files, readable everywhere. 90 or "
                                                  "above keeps compression hard to see. %@"),
                                 {raw});
        case ExportSettings::Format::heif:
            return Texts::format(Texts::localized("About half the size of a JPEG at the same "
                                                  "quality; best for Apple devices. %@"),
                                 {raw});
        case ExportSettings::Format::png:
            return Texts::format(
                Texts::localized(
                    "Lossless, no compression artifacts. Around %@ per photo at full size. %@"),
                {settings.uses16Bit ? QStringLiteral("25–70 MB") : QStringLiteral("10–35 MB"),
                 raw});
    }
    // Reached only for a format value outside the three cases, which gets the RAW remark alone.
    return raw;
}

ExportSettingsForm::ExportSettingsForm(QWidget* parent)
    : QWidget(parent),
      rows_(new QFormLayout(this)),
      format_(new SegmentedControl(
          {QStringLiteral("JPEG"), QStringLiteral("HEIF"), QStringLiteral("PNG")}, this)),
      bitDepth_(
          new SegmentedControl({Texts::localized("8-bit"), Texts::localized("16-bit")}, this)),
      qualityRow_(new QWidget(this)),
      quality_(new QSlider(Qt::Horizontal, qualityRow_)),
      qualityValue_(new QLabel(qualityRow_)),
      size_(new QComboBox(this)),
      appliesLook_(new QCheckBox(this)),
      keepsLocation_(new QCheckBox(Texts::localized("Include Location"), this)) {
    rows_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows_->setContentsMargins(0, 0, 0, 0);

    format_->setObjectName(QStringLiteral("format"));
    rows_->addRow(Texts::localized("Format"), format_);
    connect(format_, &SegmentedControl::chosen, this, [this](int index) {
        change([&](ExportSettings& s) { s.format = formats.value(index); });
    });

    bitDepth_->setObjectName(QStringLiteral("bitDepth"));
    bitDepth_->setToolTip(Texts::localized(
        "16-bit keeps smooth gradients after strong edits, at about twice the file size"));
    rows_->addRow(Texts::localized("Bit Depth"), bitDepth_);
    connect(bitDepth_, &SegmentedControl::chosen, this,
            [this](int index) { change([&](ExportSettings& s) { s.uses16Bit = index == 1; }); });

    auto* qualityLayout = new QHBoxLayout(qualityRow_);
    qualityLayout->setContentsMargins(0, 0, 0, 0);
    quality_->setObjectName(QStringLiteral("quality"));
    quality_->setRange(minimumQuality, maximumQuality);
    quality_->setSingleStep(1);
    quality_->setFocusPolicy(Qt::NoFocus);
    qualityValue_->setObjectName(QStringLiteral("qualityValue"));
    qualityValue_->setFixedWidth(28);
    qualityValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    qualityLayout->addWidget(quality_, 1);
    qualityLayout->addWidget(qualityValue_);
    rows_->addRow(Texts::localized("Quality"), qualityRow_);
    // Dragging writes value / 100.0 back, so 85 becomes 0.85; setValue blocks this signal while it
    // moves the slider.
    connect(quality_, &QSlider::valueChanged, this,
            [this](int value) { change([&](ExportSettings& s) { s.quality = value / 100.0; }); });

    size_->setObjectName(QStringLiteral("size"));
    size_->setFocusPolicy(Qt::NoFocus);
    // Full Size carries an invalid QVariant, which the activated handler turns into no long edge;
    // the other entries carry their edge in pixels.
    size_->addItem(Texts::localized("Full Size"), QVariant());
    for (const qint64 edge : longEdges) {
        size_->addItem(
            Texts::format(Texts::localized("%lld px long edge"), {QString::number(edge)}), edge);
    }
    rows_->addRow(Texts::localized("Size"), size_);
    // activated fires only for user choices, so setCurrentIndex in setValue does not come back
    // here.
    connect(size_, &QComboBox::activated, this, [this](int index) {
        const QVariant edge = size_->itemData(index);
        change([&](ExportSettings& s) {
            s.longEdge = edge.isValid() ? std::optional<qint64>(edge.toLongLong()) : std::nullopt;
        });
    });

    appliesLook_->setObjectName(QStringLiteral("appliesLook"));
    appliesLook_->setFocusPolicy(Qt::NoFocus);
    rows_->addRow(appliesLook_);
    connect(appliesLook_, &QCheckBox::toggled, this,
            [this](bool on) { change([&](ExportSettings& s) { s.appliesLook = on; }); });

    keepsLocation_->setObjectName(QStringLiteral("keepsLocation"));
    keepsLocation_->setFocusPolicy(Qt::NoFocus);
    keepsLocation_->setToolTip(Texts::localized("Copy GPS coordinates from the originals"));
    rows_->addRow(keepsLocation_);
    connect(keepsLocation_, &QCheckBox::toggled, this,
            [this](bool on) { change([&](ExportSettings& s) { s.keepsLocation = on; }); });

    // Fills the widgets from the default-constructed settings, with no look row, until the owner
    // calls setValue.
    setValue(settings_, std::nullopt);
}

void ExportSettingsForm::change(const std::function<void(ExportSettings&)>& edit) {
    // Edits a copy so the held settings change only through setValue, which also redraws the rows
    // (picking PNG shows bit depth); the signal goes out last, carrying that same value.
    ExportSettings changed = settings_;
    edit(changed);
    setValue(changed, lookTitle_);
    emit settingsChanged(changed);
}

void ExportSettingsForm::setValue(const ExportSettings& settings,
                                  const std::optional<QString>& lookTitle) {
    settings_ = settings;
    lookTitle_ = lookTitle;
    // Only the slider and check boxes need silencing; the segmented controls and the size box
    // announce only user clicks and activations.
    const QSignalBlocker blockQuality(quality_);
    const QSignalBlocker blockLook(appliesLook_);
    const QSignalBlocker blockLocation(keepsLocation_);

    const bool isPNG = settings.format == ExportSettings::Format::png;
    format_->setCurrentIndex(static_cast<int>(formats.indexOf(settings.format)));
    rows_->setRowVisible(bitDepth_, isPNG);
    rows_->setRowVisible(qualityRow_, !isPNG);
    bitDepth_->setCurrentIndex(settings.uses16Bit ? 1 : 0);

    // The slider shows the stored quality without writing back a rounded value.
    quality_->setValue(
        std::clamp(qualityPercent(settings.quality), minimumQuality, maximumQuality));
    // The label shows the unclamped percentage, so a quality of 0.3 reads 30 while the slider
    // rests at 50.
    qualityValue_->setText(QString::number(qualityPercent(settings.quality)));

    // Without a long edge the first entry, Full Size, is chosen; otherwise the entry whose data
    // equals the edge.
    size_->setCurrentIndex(settings.longEdge ? size_->findData(*settings.longEdge) : 0);

    rows_->setRowVisible(appliesLook_, lookTitle.has_value());
    if (lookTitle) {
        // An ampersand in the look title is doubled so it is shown rather than taken as a
        // mnemonic.
        appliesLook_->setText(
            withoutMnemonics(Texts::format(Texts::localized("Apply %@"), {*lookTitle})));
    }
    appliesLook_->setChecked(settings.appliesLook);
    keepsLocation_->setChecked(settings.keepsLocation);
}

}  // namespace sorvela
