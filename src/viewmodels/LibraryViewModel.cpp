/*
 * Holds the view model's fixed tables, its start-up and its setters. The static helpers turn sort
 * orders and inspector tabs into display titles and into stored strings, and back again. The
 * constructor reads every stored preference, with a fallback for each one, and then wires the
 * computed properties to the signals they depend on. Each setter stores its value through assign
 * and emits the field's signal. Some setters also write the value to the user defaults, and some
 * then call resort or updateVisibleItems, because the displayed list depends on that field.
 */
#include "viewmodels/LibraryViewModel.h"

#include <algorithm>
#include <cmath>

#include "platform/Texts.h"
#include "platform/UserDefaults.h"
#include "services/MetadataService.h"
#include "services/PreviewService.h"
#include "services/ShareService.h"
#include "services/ThumbnailService.h"
#include "utilities/PhotoCatalog.h"
#include "viewmodels/LibraryPreferences.h"

namespace sorvela {

namespace {

// QSet iteration order is unspecified, so sorting gives the same stored list for the same set of
// extensions, whatever the order in which they were inserted.
QStringList sortedList(const QSet<QString>& set) {
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());  // plain code-unit order, as stored
    return list;
}

}  // namespace

// ---- Nested types -------------------------------------------------------------------

bool LibraryViewModel::RatingFilter::passes(Rating rating) const {
    // The unrated filter ignores minimum_ and matches only ratings whose raw value is below 1.
    if (kind_ == Kind::unrated) {
        return rating.rawValue() < 1;
    }
    // Any other filter is a threshold: with a minimum of 3, ratings of 3 and above pass and a
    // rating of 2 does not.
    return rating >= minimum_;
}

// The payload variant holds the alternative that matches kind_, and the accessors below rely on
// that: progress() on a failed state finds a QString, not a Progress, and returns nullopt.
LibraryViewModel::CopyState LibraryViewModel::CopyState::running(CopyService::Progress progress) {
    CopyState state;
    state.kind_ = Kind::running;
    state.payload_ = std::move(progress);
    return state;
}

LibraryViewModel::CopyState LibraryViewModel::CopyState::finished(CopyService::Report report) {
    CopyState state;
    state.kind_ = Kind::finished;
    state.payload_ = std::move(report);
    return state;
}

LibraryViewModel::CopyState LibraryViewModel::CopyState::failed(QString message) {
    CopyState state;
    state.kind_ = Kind::failed;
    state.payload_ = std::move(message);
    return state;
}

// This state carries no payload, so progress(), report() and message() all return nullopt for it.
LibraryViewModel::CopyState LibraryViewModel::CopyState::configuringExport() {
    CopyState state;
    state.kind_ = Kind::configuringExport;
    return state;
}

std::optional<CopyService::Progress> LibraryViewModel::CopyState::progress() const {
    if (const auto* progress = std::get_if<CopyService::Progress>(&payload_)) {
        return *progress;
    }
    return std::nullopt;
}

std::optional<CopyService::Report> LibraryViewModel::CopyState::report() const {
    if (const auto* report = std::get_if<CopyService::Report>(&payload_)) {
        return *report;
    }
    return std::nullopt;
}

std::optional<QString> LibraryViewModel::CopyState::message() const {
    if (const auto* message = std::get_if<QString>(&payload_)) {
        return *message;
    }
    return std::nullopt;
}

QString LibraryViewModel::title(SortOrder order) {
    switch (order) {
        case SortOrder::captureDate:
            return Texts::localized("Capture Date");
        case SortOrder::name:
            return Texts::localized("File Name");
        case SortOrder::fileSize:
            return Texts::localized("File Size");
    }
    // Reached only if order holds a value outside the three enumerators.
    return {};
}

QString LibraryViewModel::directionTitle(SortOrder order, bool ascending) {
    switch (order) {
        case SortOrder::captureDate:
            return Texts::localized(ascending ? "Oldest First" : "Newest First");
        case SortOrder::name:
            return Texts::localized(ascending ? "A to Z" : "Z to A");
        case SortOrder::fileSize:
            return Texts::localized(ascending ? "Smallest First" : "Largest First");
    }
    return {};
}

// These strings are what the user defaults store for a sort order. Renaming one makes the value
// stored by an earlier launch unreadable, and it then falls back to captureDate.
QString LibraryViewModel::rawValue(SortOrder order) {
    switch (order) {
        case SortOrder::captureDate:
            return QStringLiteral("captureDate");
        case SortOrder::name:
            return QStringLiteral("name");
        case SortOrder::fileSize:
            return QStringLiteral("fileSize");
    }
    return {};
}

std::optional<LibraryViewModel::SortOrder> LibraryViewModel::sortOrderFromRawValue(
    const QString& raw) {
    // Reverses rawValue by trying each enumerator, so "fileSize" gives SortOrder::fileSize, while
    // an unknown or empty string gives nullopt for the caller to replace.
    for (SortOrder order : {SortOrder::captureDate, SortOrder::name, SortOrder::fileSize}) {
        if (rawValue(order) == raw) {
            return order;
        }
    }
    return std::nullopt;
}

QString LibraryViewModel::rawValue(InspectorTab tab) {
    switch (tab) {
        case InspectorTab::info:
            return QStringLiteral("info");
        case InspectorTab::edit:
            return QStringLiteral("edit");
        case InspectorTab::presets:
            return QStringLiteral("presets");
    }
    return {};
}

std::optional<LibraryViewModel::InspectorTab> LibraryViewModel::inspectorTabFromRawValue(
    const QString& raw) {
    // Works the same way as sortOrderFromRawValue: a string that matches no tab gives nullopt, and
    // the constructor then uses the info tab.
    for (InspectorTab tab : {InspectorTab::info, InspectorTab::edit, InspectorTab::presets}) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

// Used when no export settings are stored, and also when the stored JSON can't be parsed by
// ExportSettings::fromJSON.
ExportSettings LibraryViewModel::defaultExportSettings() {
    ExportSettings settings;
    settings.format = ExportSettings::Format::jpeg;
    settings.quality = 0.92;
    settings.uses16Bit = false;
    settings.longEdge = std::nullopt;
    settings.keepsLocation = true;
    settings.appliesLook = true;
    return settings;
}

// ---- Life ---------------------------------------------------------------------------

LibraryViewModel::LibraryViewModel(LibraryDesktop desktop, UserDefaults* defaults, QObject* parent)
    : QObject(parent),
      defaults_(defaults != nullptr ? defaults : &UserDefaults::standard()),
      desktop_(desktop.completed()) {
    using namespace LibraryPreferences;
    // A null defaults pointer was already replaced by UserDefaults::standard() in the initializer
    // list, so the reads below are always made on a real store.
    UserDefaults& store = *defaults_;

    // A missing key turns into an empty string. That string matches no raw value, so a first
    // launch and an unknown stored value both end at captureDate.
    sortOrder_ = sortOrderFromRawValue(store.stringValue(sortOrderKey).value_or(QString()))
                     .value_or(SortOrder::captureDate);
    sortsAscending_ = store.boolValue(sortsAscendingKey).value_or(true);
    showsLoupeOverlays_ = store.boolValue(showsLoupeOverlaysKey).value_or(true);
    showsInspector_ = store.boolValue(showsInspectorKey).value_or(true);
    inspectorTab_ = inspectorTabFromRawValue(store.stringValue(inspectorTabKey).value_or(QString()))
                        .value_or(InspectorTab::info);
    copyDestination_ = store.stringValue(copyDestinationKey);
    copiesIntoDateFolders_ = store.boolValue(copiesIntoDateFoldersKey).value_or(false);
    const std::optional<QByteArray> storedSettings = store.dataValue(exportSettingsKey);
    // There are two separate fallbacks: one for no stored data, and one for data that fromJSON
    // rejects.
    exportSettings_ =
        storedSettings ? ExportSettings::fromJSON(*storedSettings).value_or(defaultExportSettings())
                       : defaultExportSettings();
    deletesPairedFiles_ = store.boolValue(deletesPairedFilesKey).value_or(false);
    recentFolders_ = store.stringListValue(recentFoldersKey).value_or(QStringList());

    // An empty catalog is set up so that catalog_ holds a value before the first scan's catalog is
    // published.
    catalog_ = std::make_shared<const PhotoCatalog>(QList<PhotoItem>());
    // The connections are made before the setter calls below, so the computed properties already
    // follow any signals those setters emit.
    connectComputedSignals();
    // Written back at once, so the key exists after the first launch.
    const QStringList hidden = store.stringListValue(hiddenExtensionsKey).value_or(QStringList());
    // The stored list goes back into a set. The setter writes it out again as a sorted list and
    // refilters the items.
    setHiddenExtensions(QSet<QString>(hidden.cbegin(), hidden.cend()));
    observeMounts();
    // Share folders are removed by the app at launch (ShareService::purgeOldExports).
}

LibraryViewModel::~LibraryViewModel() {
    // Asking both stop sources to stop keeps queued scan and copy work, which was posted with
    // these tokens, from starting once the object is gone.
    scanTask_.request_stop();
    copyTask_.request_stop();
}

// Computed properties have no field of their own, so their change signals are re-emitted whenever
// an input they read changes. For example, selectedVolumeID depends on both the volume list and
// the source URL.
void LibraryViewModel::connectComputedSignals() {
    connect(this, &LibraryViewModel::volumesChanged, this,
            &LibraryViewModel::selectedVolumeIDChanged);
    connect(this, &LibraryViewModel::sourceURLChanged, this,
            &LibraryViewModel::selectedVolumeIDChanged);
    // deletesPermanently is chained after selectedVolumeIDChanged, so it follows changes to both
    // the volumes and the source without a separate connection for each.
    connect(this, &LibraryViewModel::selectedVolumeIDChanged, this,
            &LibraryViewModel::deletesPermanentlyChanged);
    connect(this, &LibraryViewModel::recentFoldersChanged, this,
            &LibraryViewModel::availableRecentFoldersChanged);
    connect(this, &LibraryViewModel::itemsChanged, this, &LibraryViewModel::extensionCountsChanged);
    connect(this, &LibraryViewModel::itemsChanged, this, &LibraryViewModel::checkedBytesChanged);
    connect(this, &LibraryViewModel::checkedIDsChanged, this,
            &LibraryViewModel::checkedBytesChanged);
    connect(this, &LibraryViewModel::focusedIDChanged, this, &LibraryViewModel::focusedItemChanged);
    connect(this, &LibraryViewModel::visibleItemsChanged, this,
            &LibraryViewModel::focusedItemChanged);
}

// Empties the shared thumbnail, preview and metadata caches. rescan calls this when no source is
// left.
void LibraryViewModel::clearCaches() {
    ThumbnailService::shared().removeAll();
    PreviewService::shared().removeAll();
    MetadataService::shared().removeAll();
}

// ---- Fields -------------------------------------------------------------------------

void LibraryViewModel::setVolumes(const QList<VolumeInfo>& volumes) {
    assign(volumes_, volumes, &LibraryViewModel::volumesChanged);
}

void LibraryViewModel::setSourceURL(const std::optional<QString>& url) {
    // The old value is kept before assign overwrites it, so that sourceDidChange can compare the
    // two. sourceDidChange is called even when nothing changed, and it returns early itself in
    // that case.
    const std::optional<QString> previous = sourceURL_;
    assign(sourceURL_, url, &LibraryViewModel::sourceURLChanged);
    sourceDidChange(previous);
}

void LibraryViewModel::setSortOrder(SortOrder order) {
    assign(sortOrder_, order, &LibraryViewModel::sortOrderChanged);
    // The order is stored as its rawValue string, which the constructor reads back through
    // sortOrderFromRawValue.
    defaults_->setValue(LibraryPreferences::sortOrderKey, rawValue(order));
    resort();
}

void LibraryViewModel::setSortsAscending(bool ascending) {
    assign(sortsAscending_, ascending, &LibraryViewModel::sortsAscendingChanged);
    // Unlike setSearchText, the result of assign is not checked: the value is stored and the list
    // resorted on every call.
    defaults_->setValue(LibraryPreferences::sortsAscendingKey, ascending);
    resort();
}

void LibraryViewModel::setScanning(bool scanning) {
    assign(isScanning_, scanning, &LibraryViewModel::isScanningChanged);
}

void LibraryViewModel::setScanError(const std::optional<QString>& message) {
    assign(scanError_, message, &LibraryViewModel::scanErrorChanged);
}

void LibraryViewModel::setLeftOutFilesMessage(const std::optional<QString>& message) {
    assign(leftOutFilesMessage_, message, &LibraryViewModel::leftOutFilesMessageChanged);
}

void LibraryViewModel::setSortedItems(const QList<PhotoItem>& items) {
    assign(sortedItems_, items, &LibraryViewModel::sortedItemsChanged);
}

void LibraryViewModel::setVisibleItems(const QList<PhotoItem>& items) {
    assign(visibleItems_, items, &LibraryViewModel::visibleItemsChanged);
}

void LibraryViewModel::setHiddenExtensions(const QSet<QString>& extensions) {
    assign(hiddenExtensions_, extensions, &LibraryViewModel::hiddenExtensionsChanged);
    // The extensions are written even when unchanged, which is how the constructor's call creates
    // the key on the first launch.
    defaults_->setValue(LibraryPreferences::hiddenExtensionsKey, sortedList(extensions));
    updateVisibleItems();
}

void LibraryViewModel::setSearchText(const QString& text) {
    // The items are refiltered only when assign reports that the text really changed.
    if (assign(searchText_, text, &LibraryViewModel::searchTextChanged)) {
        updateVisibleItems();
    }
}

void LibraryViewModel::setViewMode(ViewMode mode) {
    assign(viewMode_, mode, &LibraryViewModel::viewModeChanged);
}

void LibraryViewModel::setShowsLoupeOverlays(bool shows) {
    assign(showsLoupeOverlays_, shows, &LibraryViewModel::showsLoupeOverlaysChanged);
    defaults_->setValue(LibraryPreferences::showsLoupeOverlaysKey, shows);
}

void LibraryViewModel::setShowsInspector(bool shows) {
    assign(showsInspector_, shows, &LibraryViewModel::showsInspectorChanged);
    defaults_->setValue(LibraryPreferences::showsInspectorKey, shows);
}

void LibraryViewModel::setInspectorTab(InspectorTab tab) {
    assign(inspectorTab_, tab, &LibraryViewModel::inspectorTabChanged);
    defaults_->setValue(LibraryPreferences::inspectorTabKey, rawValue(tab));
}

void LibraryViewModel::setCopyDestination(const std::optional<QString>& folder) {
    assign(copyDestination_, folder, &LibraryViewModel::copyDestinationChanged);
    // Clearing the destination removes the key rather than storing an empty string, so the next
    // launch reads it as nullopt.
    if (folder) {
        defaults_->setValue(LibraryPreferences::copyDestinationKey, *folder);
    } else {
        defaults_->remove(LibraryPreferences::copyDestinationKey);
    }
}

void LibraryViewModel::setCopiesIntoDateFolders(bool into) {
    assign(copiesIntoDateFolders_, into, &LibraryViewModel::copiesIntoDateFoldersChanged);
    defaults_->setValue(LibraryPreferences::copiesIntoDateFoldersKey, into);
}

void LibraryViewModel::setCopyState(const CopyState& state) {
    assign(copyState_, state, &LibraryViewModel::copyStateChanged);
}

void LibraryViewModel::setCopyExport(const std::optional<CopyService::Export>& request) {
    // An export request has no equality: every assignment counts as a change.
    copyExport_ = request;
    emit copyExportChanged();
}

void LibraryViewModel::setPendingExportLook(const std::optional<ExportLook>& look) {
    // A look has no equality: every assignment counts as a change.
    pendingExportLook_ = look;
    emit pendingExportLookChanged();
}

void LibraryViewModel::setExportItems(const QList<PhotoItem>& items) {
    assign(exportItems_, items, &LibraryViewModel::exportItemsChanged);
}

void LibraryViewModel::setCopiedMarkedPhotos(bool copied) {
    assign(copiedMarkedPhotos_, copied, &LibraryViewModel::copiedMarkedPhotosChanged);
}

void LibraryViewModel::setExportSettings(const ExportSettings& settings) {
    assign(exportSettings_, settings, &LibraryViewModel::exportSettingsChanged);
    // JSON has no form for a quality that is not a number; such settings are not stored.
    const QByteArray data = settings.toJSON();
    // Once the key is removed, the next launch falls back to defaultExportSettings.
    if (!std::isfinite(settings.quality) || data.isEmpty()) {
        defaults_->remove(LibraryPreferences::exportSettingsKey);
    } else {
        defaults_->setValue(LibraryPreferences::exportSettingsKey, data);
    }
}

void LibraryViewModel::setCopyInterruption(const std::optional<QString>& message) {
    assign(copyInterruption_, message, &LibraryViewModel::copyInterruptionChanged);
}

void LibraryViewModel::setEjectingVolumeID(const std::optional<QString>& volume) {
    assign(ejectingVolumeID_, volume, &LibraryViewModel::ejectingVolumeIDChanged);
}

void LibraryViewModel::setEjectError(const std::optional<QString>& message) {
    assign(ejectError_, message, &LibraryViewModel::ejectErrorChanged);
}

void LibraryViewModel::setZoomRequest(const std::optional<ZoomRequest>& request) {
    assign(zoomRequest_, request, &LibraryViewModel::zoomRequestChanged);
}

void LibraryViewModel::setFocusedID(const std::optional<QString>& id) {
    assign(focusedID_, id, &LibraryViewModel::focusedIDChanged);
}

void LibraryViewModel::setCheckedIDs(const QSet<QString>& ids) {
    assign(checkedIDs_, ids, &LibraryViewModel::checkedIDsChanged);
    // The visible list depends on the checked IDs only while showsOnlyChecked_ is on, so other
    // changes to the checked set skip the refilter.
    if (showsOnlyChecked_) {
        updateVisibleItems();
    }
}

void LibraryViewModel::setRatingFilter(const std::optional<RatingFilter>& filter) {
    if (assign(ratingFilter_, filter, &LibraryViewModel::ratingFilterChanged)) {
        updateVisibleItems();
    }
}

void LibraryViewModel::setShowsOnlyChecked(bool only) {
    if (assign(showsOnlyChecked_, only, &LibraryViewModel::showsOnlyCheckedChanged)) {
        updateVisibleItems();
    }
}

void LibraryViewModel::setRatings(const QHash<QString, Rating>& ratings) {
    assign(ratings_, ratings, &LibraryViewModel::ratingsChanged);
    // Ratings affect visibility only through a rating filter, so with no filter set the visible
    // list is left as it is.
    if (ratingFilter_) {
        updateVisibleItems();
    }
}

void LibraryViewModel::setRatingSaveError(const std::optional<QString>& message) {
    assign(ratingSaveError_, message, &LibraryViewModel::ratingSaveErrorChanged);
}

void LibraryViewModel::setPendingDeletion(const std::optional<QList<PhotoItem>>& items) {
    assign(pendingDeletion_, items, &LibraryViewModel::pendingDeletionChanged);
}

void LibraryViewModel::setDeleteError(const std::optional<QString>& message) {
    assign(deleteError_, message, &LibraryViewModel::deleteErrorChanged);
}

void LibraryViewModel::setDeletesPairedFiles(bool deletes) {
    assign(deletesPairedFiles_, deletes, &LibraryViewModel::deletesPairedFilesChanged);
    defaults_->setValue(LibraryPreferences::deletesPairedFilesKey, deletes);
}

void LibraryViewModel::setColumnCount(int count) {
    assign(columnCount_, count, &LibraryViewModel::columnCountChanged);
}

// The whole list is written back on each change. availableRecentFoldersChanged follows
// recentFoldersChanged through the connection made in connectComputedSignals.
void LibraryViewModel::recentFoldersDidChange() {
    emit recentFoldersChanged();
    defaults_->setValue(LibraryPreferences::recentFoldersKey, recentFolders_);
}

}  // namespace sorvela
