/*
 * Shows four preferences and a support button, reading each from UserDefaults into its control and
 * writing it back on every change. showStoredValues fills the controls with their signals blocked,
 * so filling them never writes. The change handlers write, and the defaults' changed signal calls
 * showStoredValues again, so a write from anywhere redraws all four controls. The statistics
 * toggle also goes through setSharesUsage, which may start the analytics client. The width is
 * fixed, and the height is measured once from the laid-out content.
 */
#include "views/settings/SettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "platform/UserDefaults.h"
#include "services/Analytics.h"
#include "views/common/FormSection.h"

namespace sorvela {

namespace {

// Keys shared with every other reader of these preferences; renaming one here leaves the stored
// value behind.
const QString cardDeleteErasesKey = QStringLiteral("cardDeleteErases");
const QString shareLongEdgeKey = QStringLiteral("shareLongEdge");
const QString gridShowsInfoKey = QStringLiteral("gridShowsInfo");
constexpr int defaultShareLongEdge = 2048;

}  // namespace

// Uses the application-wide defaults and analytics; the second constructor accepts any pair
// instead.
SettingsView::SettingsView(QWidget* parent)
    : SettingsView(UserDefaults::standard(), Analytics::shared(), parent) {}

SettingsView::SettingsView(UserDefaults& defaults, AnalyticsSwitch& analytics, QWidget* parent)
    : QWidget(parent),
      defaults_(defaults),
      analytics_(analytics),
      cardDelete_(new QComboBox(this)),
      shareSize_(new QComboBox(this)),
      gridInfo_(new QCheckBox(Texts::localized("Show file name and exposure on thumbnails"), this)),
      usage_(new QCheckBox(Texts::localized("Share anonymous usage statistics"), this)),
      support_(new QPushButton(Texts::localized("Buy Me a Coffee…"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    // Each item carries its stored value as item data, so showStoredValues finds the row by value
    // with findData rather than by position.
    cardDelete_->addItem(Texts::localized("Erase at once"), true);
    cardDelete_->addItem(Texts::localized("Move to Trash"), false);
    auto* deletion = new FormSection({}, this);
    deletion->addRow(Texts::localized("Delete on memory cards"), cardDelete_);
    deletion->setFooter(Texts::localized(
        "Erasing frees the card's space straight away. Files moved to a card's Trash only go "
        "once you empty the Trash in the file manager. On other drives, deleted files always go "
        "to the Trash."));
    layout->addWidget(deletion);

    for (int edge : shareLongEdges) {
        shareSize_->addItem(Texts::format(Texts::localized("%lld px long edge"), {QString::number(edge)}),
                            edge);
    }
    auto* sharing = new FormSection({}, this);
    sharing->addRow(Texts::localized("Quick share size"), shareSize_);
    sharing->addRow(gridInfo_);
    sharing->setFooter(Texts::localized(
        "Quick share is Share as JPEGs and Send to Device as JPEGs. Export lets you choose the "
        "size each time."));
    layout->addWidget(sharing);

    auto* statistics = new FormSection({}, this);
    statistics->addRow(usage_);
    statistics->setFooter(Texts::localized(
        "Counts app launches and how many photos are copied or shared, with the app and "
        "system version. Never file names, folders or photos."));
    layout->addWidget(statistics);

    auto* supportSection = new FormSection({}, this);
    supportSection->addRow(Texts::localized("Enjoying Sorvela?"), support_);
    layout->addWidget(supportSection);

    showStoredValues();

    connect(cardDelete_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means no selection, for example when the stored value matched no item; nothing
        // is written then.
        if (index >= 0) {
            defaults_.setValue(cardDeleteErasesKey, cardDelete_->itemData(index).toBool());
        }
    });
    connect(shareSize_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            defaults_.setValue(shareLongEdgeKey, shareSize_->itemData(index).toInt());
        }
    });
    connect(gridInfo_, &QCheckBox::toggled, this,
            [this](bool on) { defaults_.setValue(gridShowsInfoKey, on); });
    connect(usage_, &QCheckBox::toggled, this, &SettingsView::setSharesUsage);
    connect(support_, &QPushButton::clicked, this, &SettingsView::supportRequested);
    // Another window may change the same preferences; keep showing what is stored.
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == cardDeleteErasesKey || key == shareLongEdgeKey || key == gridShowsInfoKey ||
            key == Analytics::enabledKey) {
            showStoredValues();
        }
    });

    setFixedWidth(fixedWidth);
    // The footers wrap: measure the height at the window's own width.
    layout->activate();
    // totalHeightForWidth counts the footers' word-wrapped lines at the fixed width. The height is
    // computed only here, once.
    setFixedHeight(layout->totalHeightForWidth(fixedWidth));
}

void SettingsView::showStoredValues() {
    // The blockers keep the setters below from firing the change handlers, which would write the
    // same values back and raise changed again.
    const QSignalBlocker blockDelete(cardDelete_);
    const QSignalBlocker blockSize(shareSize_);
    const QSignalBlocker blockInfo(gridInfo_);
    const QSignalBlocker blockUsage(usage_);
    // Missing keys fall back to erase at once, a 2048-pixel edge, info shown and statistics on.
    const bool erases = defaults_.boolValue(cardDeleteErasesKey).value_or(true);
    cardDelete_->setCurrentIndex(cardDelete_->findData(erases));
    const qint64 edge = defaults_.integerValue(shareLongEdgeKey).value_or(defaultShareLongEdge);
    // A stored edge outside shareLongEdges, say 1500, makes findData return -1 and leaves the
    // picker with no selection.
    shareSize_->setCurrentIndex(shareSize_->findData(static_cast<int>(edge)));
    gridInfo_->setChecked(defaults_.boolValue(gridShowsInfoKey).value_or(true));
    usage_->setChecked(defaults_.boolValue(Analytics::enabledKey).value_or(true));
}

void SettingsView::setSharesUsage(bool on) {
    defaults_.setValue(Analytics::enabledKey, on);
    // Turning statistics off stops nothing: every event checks the switch itself. Turning
    // them on starts the client unless launch already did; no launch is recorded here.
    if (on && analytics_.isEnabled()) {
        analytics_.start();
    }
}

}  // namespace sorvela
