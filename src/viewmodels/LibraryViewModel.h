#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

#include "models/ExportLook.h"
#include "models/ExportSettings.h"
#include "models/PhotoItem.h"
#include "models/Rating.h"
#include "models/VolumeInfo.h"
#include "models/ZoomRequest.h"
#include "services/CopyService.h"
#include "viewmodels/LibraryDesktop.h"

namespace sorvela {

class PhotoCatalog;
class UserDefaults;

// The library: the current source and its scan, the sorted and filtered photos, the
// focus and view state, marks and ratings, the delete confirmation, the copy job, the
// eject state and the library's preferences, with every operation on them that a view,
// a menu command or a key asks for. One lives on the main thread for the whole process.
//
// Every observed field has a getter, a setter and a change signal. A setter emits only
// when the value really changes, but the field's own follow-up (writing its preference,
// re-sorting, re-filtering) runs on every assignment, so assigning the current sort
// order still re-sorts.
class LibraryViewModel : public QObject {
    Q_OBJECT

public:
    enum class ViewMode { grid, loupe };
    enum class InspectorTab { info, edit, presets };
    enum class SortOrder { captureDate, name, fileSize };
    enum class MoveDirection { left, right, up, down };

    // Which ratings pass the rating filter; the model holds none to let every rating pass.
    class RatingFilter {
    public:
        enum class Kind { atLeast, unrated };
        static RatingFilter atLeast(Rating minimum) { return {Kind::atLeast, minimum}; }
        static RatingFilter unrated() { return {Kind::unrated, Rating()}; }
        Kind kind() const { return kind_; }
        // The minimum of `atLeast`.
        Rating minimum() const { return minimum_; }
        bool passes(Rating rating) const;
        bool operator==(const RatingFilter&) const = default;

    private:
        RatingFilter(Kind kind, Rating minimum) : kind_(kind), minimum_(minimum) {}
        Kind kind_;
        Rating minimum_;
    };

    // Where a photo's rating lives: in its shot's sidecar, or in memory until the next scan.
    class RatingStorage {
    public:
        static RatingStorage sidecar(QString url) { return RatingStorage(std::move(url)); }
        static RatingStorage sessionOnly() { return RatingStorage(std::nullopt); }
        bool isSidecar() const { return sidecar_.has_value(); }
        const std::optional<QString>& sidecarURL() const { return sidecar_; }
        bool operator==(const RatingStorage&) const = default;

    private:
        explicit RatingStorage(std::optional<QString> sidecar) : sidecar_(std::move(sidecar)) {}
        std::optional<QString> sidecar_;
    };

    // The copy, export or share job and its sheet.
    class CopyState {
    public:
        enum class Kind { running, finished, failed, idle, configuringExport };

        CopyState() = default;  // idle
        static CopyState running(CopyService::Progress progress);
        static CopyState finished(CopyService::Report report);
        static CopyState failed(QString message);
        static CopyState idle() { return {}; }
        static CopyState configuringExport();

        Kind kind() const { return kind_; }
        bool isRunning() const { return kind_ == Kind::running; }
        bool isIdle() const { return kind_ == Kind::idle; }
        std::optional<CopyService::Progress> progress() const;
        std::optional<CopyService::Report> report() const;
        std::optional<QString> message() const;

        bool operator==(const CopyState&) const = default;

    private:
        Kind kind_ = Kind::idle;
        std::variant<std::monostate, CopyService::Progress, CopyService::Report, QString> payload_;
    };

    // One file type of the scan and its number of photos.
    struct ExtensionCount {
        QString ext;
        int count = 0;
        bool operator==(const ExtensionCount&) const = default;
    };

    // A run of `visibleItems` starting at `offset`.
    struct VisibleSlice {
        qsizetype offset = 0;
        QList<PhotoItem> items;
    };

    // A file a deletion could not remove, with the system's reason.
    struct DeletionFailure {
        QString url;
        QString reason;
        bool operator==(const DeletionFailure&) const = default;
    };

    // The store defaults to the app's user defaults.
    explicit LibraryViewModel(LibraryDesktop desktop = {}, UserDefaults* defaults = nullptr,
                              QObject* parent = nullptr);
    ~LibraryViewModel() override;

    // Texts and stored forms of the nested types.
    static QString title(SortOrder order);
    static QString directionTitle(SortOrder order, bool ascending);
    static QString rawValue(SortOrder order);
    static std::optional<SortOrder> sortOrderFromRawValue(const QString& raw);
    static QString rawValue(InspectorTab tab);
    static std::optional<InspectorTab> inspectorTabFromRawValue(const QString& raw);
    static ExportSettings defaultExportSettings();

    // ---- Observed fields --------------------------------------------------------------

    const QList<VolumeInfo>& volumes() const { return volumes_; }
    void setVolumes(const QList<VolumeInfo>& volumes);
    const std::optional<QString>& sourceURL() const { return sourceURL_; }
    void setSourceURL(const std::optional<QString>& url);
    // The scan result in the scanner's order. The scan and deletion set it.
    const QList<PhotoItem>& items() const { return items_; }
    void setItems(const QList<PhotoItem>& items);
    const QList<PhotoItem>& sortedItems() const { return sortedItems_; }
    SortOrder sortOrder() const { return sortOrder_; }
    void setSortOrder(SortOrder order);
    bool sortsAscending() const { return sortsAscending_; }
    void setSortsAscending(bool ascending);
    bool isScanning() const { return isScanning_; }
    const std::optional<QString>& scanError() const { return scanError_; }
    // Which media files the last scan left out for names no action could reach, and
    // why; none when it left out nothing or the user has read it.
    const std::optional<QString>& leftOutFilesMessage() const { return leftOutFilesMessage_; }
    void setLeftOutFilesMessage(const std::optional<QString>& message);
    // What the grid, filmstrip and loupe show.
    const QList<PhotoItem>& visibleItems() const { return visibleItems_; }
    // Upper-case extensions whose photos are hidden.
    const QSet<QString>& hiddenExtensions() const { return hiddenExtensions_; }
    void setHiddenExtensions(const QSet<QString>& extensions);
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    ViewMode viewMode() const { return viewMode_; }
    void setViewMode(ViewMode mode);
    bool showsLoupeOverlays() const { return showsLoupeOverlays_; }
    void setShowsLoupeOverlays(bool shows);
    bool showsInspector() const { return showsInspector_; }
    void setShowsInspector(bool shows);
    InspectorTab inspectorTab() const { return inspectorTab_; }
    void setInspectorTab(InspectorTab tab);
    const std::optional<QString>& copyDestination() const { return copyDestination_; }
    void setCopyDestination(const std::optional<QString>& folder);
    bool copiesIntoDateFolders() const { return copiesIntoDateFolders_; }
    void setCopiesIntoDateFolders(bool into);
    const CopyState& copyState() const { return copyState_; }
    void setCopyState(const CopyState& state);
    // The export request of the last job started; none for a plain copy.
    const std::optional<CopyService::Export>& copyExport() const { return copyExport_; }
    void setCopyExport(const std::optional<CopyService::Export>& request);
    const std::optional<ExportLook>& pendingExportLook() const { return pendingExportLook_; }
    void setPendingExportLook(const std::optional<ExportLook>& look);
    const QList<PhotoItem>& exportItems() const { return exportItems_; }
    void setExportItems(const QList<PhotoItem>& items);
    bool copiedMarkedPhotos() const { return copiedMarkedPhotos_; }
    void setCopiedMarkedPhotos(bool copied);
    const ExportSettings& exportSettings() const { return exportSettings_; }
    void setExportSettings(const ExportSettings& settings);
    const std::optional<QString>& copyInterruption() const { return copyInterruption_; }
    void setCopyInterruption(const std::optional<QString>& message);
    const std::optional<QString>& ejectingVolumeID() const { return ejectingVolumeID_; }
    void setEjectingVolumeID(const std::optional<QString>& volume);
    const std::optional<QString>& ejectError() const { return ejectError_; }
    void setEjectError(const std::optional<QString>& message);
    const std::optional<ZoomRequest>& zoomRequest() const { return zoomRequest_; }
    void setZoomRequest(const std::optional<ZoomRequest>& request);
    const std::optional<QString>& focusedID() const { return focusedID_; }
    void setFocusedID(const std::optional<QString>& id);
    const QSet<QString>& checkedIDs() const { return checkedIDs_; }
    void setCheckedIDs(const QSet<QString>& ids);
    const std::optional<RatingFilter>& ratingFilter() const { return ratingFilter_; }
    void setRatingFilter(const std::optional<RatingFilter>& filter);
    bool showsOnlyChecked() const { return showsOnlyChecked_; }
    void setShowsOnlyChecked(bool only);
    // Ratings 1 to 5 by pair key; a missing key means unrated.
    const QHash<QString, Rating>& ratings() const { return ratings_; }
    void setRatings(const QHash<QString, Rating>& ratings);
    const std::optional<QString>& ratingSaveError() const { return ratingSaveError_; }
    void setRatingSaveError(const std::optional<QString>& message);
    const std::optional<QList<PhotoItem>>& pendingDeletion() const { return pendingDeletion_; }
    void setPendingDeletion(const std::optional<QList<PhotoItem>>& items);
    const std::optional<QString>& deleteError() const { return deleteError_; }
    void setDeleteError(const std::optional<QString>& message);
    bool deletesPairedFiles() const { return deletesPairedFiles_; }
    void setDeletesPairedFiles(bool deletes);
    int columnCount() const { return columnCount_; }
    void setColumnCount(int count);
    // Folders the user opened, newest first, at most six.
    const QStringList& recentFolders() const { return recentFolders_; }

    // ---- Sources and scanning ---------------------------------------------------------

    // Reloads the volume list; may open the first card or the last run's folder. The
    // future ends once the list is applied (or dropped because a newer one came first).
    QFuture<void> refreshVolumes();
    // Opens the volume with this mount point through its photo folder.
    void selectVolume(const std::optional<QString>& id);
    // The mount point of the listed volume that holds the source.
    std::optional<QString> selectedVolumeID() const;
    // The recent folders that still exist.
    QStringList availableRecentFolders() const;
    void openRecentFolder(const QString& url);
    void removeRecentFolder(const QString& url);
    // Asks for a folder with the open panel and opens it.
    void chooseFolder();
    // Where the open panel starts when there is no source: the user's media mount
    // folder when it exists, else the home folder.
    static QString defaultBrowseFolder();
    // Resets the per-source state and scans the source again.
    void rescan();

    // ---- Sorting and filtering --------------------------------------------------------

    // The photos in the given order: per-shot dates and sizes, ties by file name, then
    // by scan order; descending is the ascending result reversed.
    static QList<PhotoItem> sorted(const QList<PhotoItem>& items, SortOrder order, bool ascending);
    void toggleExtension(const QString& ext);
    // The upper-cased extensions of the scan with their counts, in code-point order.
    QList<ExtensionCount> extensionCounts() const;

    // ---- Focus and navigation ---------------------------------------------------------

    std::optional<qsizetype> focusedIndex() const;
    std::optional<PhotoItem> focusedItem() const;
    void moveFocus(MoveDirection direction);
    VisibleSlice filmstripItems(int radius, int extraBefore, int extraAfter) const;
    QList<PhotoItem> prefetchCandidates(const QStringList& visible, int rowsAhead) const;
    QList<PhotoItem> neighbours(const QString& url, int radius) const;
    void toggleViewMode();
    // Switches to the grid for a file-name search; false when there is nothing to search
    // (the window's search field then stays as it is).
    bool focusSearch();
    void toggleInspector(InspectorTab tab);
    void requestZoom(ZoomRequest::Command command);

    // ---- Marks and ratings ------------------------------------------------------------

    void toggleChecked(const QString& url);
    void markRange(const QString& url);
    qint64 checkedBytes() const;
    QList<PhotoItem> actionTargets(const PhotoItem& item) const;
    void setRating(Rating rating, const QString& url);
    RatingStorage ratingStorage(const QString& url) const;
    // The rating shown for a photo: its shot's rating, 0 when none.
    Rating rating(const QString& url) const;
    // Finishes when every sidecar write queued so far has finished.
    QFuture<void> pendingSidecarWrites() const;

    // ---- Deletion ---------------------------------------------------------------------

    void requestDeleteForFocused();
    void requestDelete(const QList<PhotoItem>& items);
    QList<PhotoItem> pairedFiles(const QList<PhotoItem>& items) const;
    bool deletesPermanently() const;
    void confirmDeletion();
    // Closes the confirmation and deletes exactly these photos.
    void deleteItems(const QList<PhotoItem>& items);
    // Removes the photo files, then the sidecars of the shots that lose all their files;
    // returns the photo files that could not be removed. Blocks; runs off the main thread.
    static QList<DeletionFailure> removeFiles(const QStringList& files, const QStringList& sidecars,
                                              bool permanently);

    // ---- Copy orchestration -----------------------------------------------------------

    void startCopy(const std::optional<CopyService::Export>& exportRequest,
                   const std::optional<SharingAnchor>& sharingFrom);
    void cancelCopy();
    bool chooseCopyDestination();
    void showExportOptions(const QList<PhotoItem>& items, const std::optional<ExportLook>& look);

    // ---- Mount watching and ejecting --------------------------------------------------

    void handleMountChange(const std::optional<QString>& volumeURL, bool didUnmount);
    void eject(const VolumeInfo& volume);

    // The store the preferences live in.
    UserDefaults& defaults() const { return *defaults_; }
    const LibraryDesktop& desktop() const { return desktop_; }

signals:
    void volumesChanged();
    void sourceURLChanged();
    void itemsChanged();
    void sortedItemsChanged();
    void sortOrderChanged();
    void sortsAscendingChanged();
    void isScanningChanged();
    void scanErrorChanged();
    void leftOutFilesMessageChanged();
    void visibleItemsChanged();
    void hiddenExtensionsChanged();
    void searchTextChanged();
    void viewModeChanged();
    void showsLoupeOverlaysChanged();
    void showsInspectorChanged();
    void inspectorTabChanged();
    void copyDestinationChanged();
    void copiesIntoDateFoldersChanged();
    void copyStateChanged();
    void copyExportChanged();
    void pendingExportLookChanged();
    void exportItemsChanged();
    void copiedMarkedPhotosChanged();
    void exportSettingsChanged();
    void copyInterruptionChanged();
    void ejectingVolumeIDChanged();
    void ejectErrorChanged();
    void zoomRequestChanged();
    void focusedIDChanged();
    void checkedIDsChanged();
    void ratingFilterChanged();
    void showsOnlyCheckedChanged();
    void ratingsChanged();
    void ratingSaveErrorChanged();
    void pendingDeletionChanged();
    void deleteErrorChanged();
    void deletesPairedFilesChanged();
    void columnCountChanged();
    void recentFoldersChanged();

    // Computed members: emitted whenever one of their inputs changes.
    void selectedVolumeIDChanged();
    void availableRecentFoldersChanged();
    void extensionCountsChanged();
    void focusedItemChanged();
    void checkedBytesChanged();
    void deletesPermanentlyChanged();

private:
    // Stores `value`; emits `signal` only when it differs from what was stored.
    template <class T>
    bool assign(T& field, const T& value, void (LibraryViewModel::*signal)()) {
        if (field == value) {
            field = value;
            return false;
        }
        field = value;
        emit(this->*signal)();
        return true;
    }

    void connectComputedSignals();
    void setSortedItems(const QList<PhotoItem>& items);
    void setVisibleItems(const QList<PhotoItem>& items);
    void setScanning(bool scanning);
    void setScanError(const std::optional<QString>& message);
    // One in-place change of the recent list: always notifies and persists.
    template <class Change>
    void changeRecentFolders(Change change) {
        change(recentFolders_);
        recentFoldersDidChange();
    }
    void recentFoldersDidChange();
    void addRecentFolder(const QString& url);
    void clearCaches();
    void sourceDidChange(const std::optional<QString>& previous);
    void startScan(const QString& source);
    void publishScan(quint64 generation, QList<PhotoItem> photos, QSet<QString> rawSidecars,
                     QHash<QString, Rating> ratings, std::shared_ptr<const PhotoCatalog> catalog,
                     const QStringList& unnamable);
    void applyVolumes(quint64 generation, const QList<VolumeInfo>& volumes);

    void resort();
    void updateVisibleItems();
    bool isVisible(const PhotoItem& item) const;
    // `shown` flags the photos of `sortedItems_` that passed the filters; empty when
    // every photo did.
    void repairFocus(const std::vector<char>& shown);
    // Where the photo with this URL is in `sortedItems_`.
    std::optional<qsizetype> sortedPosition(const QString& url) const;

    void observeMounts();

    // Marks and ratings.
    void queueSidecarWrite(Rating rating, const QString& sidecar, const QString& url);
    // Deletion.
    // The listed volume that holds `url` (the deepest mount point); null when none does.
    const VolumeInfo* volumeHolding(const QString& url) const;
    // Whether deleting these files erases them rather than moving them to the Trash:
    // only when every one of them is on a card.
    bool erasesFiles(const QStringList& urls) const;
    void applyDeletion(const QSet<QString>& requested, const QSet<QString>& sidecars,
                       const QList<DeletionFailure>& failures);
    // Copy jobs.
    struct CopyJob;
    // The photos a job would take now: the export list, or the marked photos in scan order.
    QList<PhotoItem> copyTargets(const std::optional<CopyService::Export>& exportRequest) const;
    void planCopyJob(const CopyJob& job);
    CopyService::ProgressCallback progressHandler(quint64 serial);
    void finishCopyJob(const CopyJob& job, const CopyService::Report& report);
    void endCopyJob(const CopyState& state);
    // Ejecting.
    void unmountAndEject(const VolumeInfo& volume, bool clearedSource);

    UserDefaults* defaults_;
    LibraryDesktop desktop_;

    QList<VolumeInfo> volumes_;
    std::optional<QString> sourceURL_;
    QList<PhotoItem> items_;
    QList<PhotoItem> sortedItems_;
    SortOrder sortOrder_ = SortOrder::captureDate;
    bool sortsAscending_ = true;
    bool isScanning_ = false;
    std::optional<QString> scanError_;
    std::optional<QString> leftOutFilesMessage_;
    QList<PhotoItem> visibleItems_;
    QSet<QString> hiddenExtensions_;
    QString searchText_;
    ViewMode viewMode_ = ViewMode::grid;
    bool showsLoupeOverlays_ = true;
    bool showsInspector_ = true;
    InspectorTab inspectorTab_ = InspectorTab::info;
    std::optional<QString> copyDestination_;
    bool copiesIntoDateFolders_ = false;
    CopyState copyState_;
    std::optional<CopyService::Export> copyExport_;
    std::optional<ExportLook> pendingExportLook_;
    QList<PhotoItem> exportItems_;
    bool copiedMarkedPhotos_ = true;
    ExportSettings exportSettings_;
    std::optional<QString> copyInterruption_;
    std::optional<QString> ejectingVolumeID_;
    std::optional<QString> ejectError_;
    std::stop_source copyTask_;
    // The running job's own source and destination: a card or drive pulled out
    // interrupts the job that uses it, whatever the library shows meanwhile.
    std::optional<QString> copyJobSource_;
    std::optional<QString> copyJobDestination_;
    quint64 copySerial_ = 0;
    CopyService copier_;
    std::optional<ZoomRequest> zoomRequest_;
    std::optional<QString> focusedID_;
    QSet<QString> checkedIDs_;
    std::optional<RatingFilter> ratingFilter_;
    bool showsOnlyChecked_ = false;
    QHash<QString, Rating> ratings_;
    std::optional<QString> ratingSaveError_;
    std::optional<QList<PhotoItem>> pendingDeletion_;
    std::optional<QString> deleteError_;
    bool deletesPairedFiles_ = false;
    QSet<QString> rawSidecars_;
    QFuture<void> lastSidecarWrite_;
    // Sidecars whose last write failed: the same rating again writes them again.
    QSet<QString> failedSidecarWrites_;
    // Settled when the deletion is requested, by the volume that holds the files.
    bool pendingDeletesPermanently_ = false;
    int columnCount_ = 1;
    std::stop_source scanTask_;
    quint64 scanGeneration_ = 0;
    QStringList recentFolders_;
    bool hasRestoredSource_ = false;
    quint64 volumeRequests_ = 0;
    quint64 appliedVolumeRequest_ = 0;

    // Sort and search keys of `items_`, made once per scan.
    std::shared_ptr<const PhotoCatalog> catalog_;
    // The catalog entry of each of `items_`, and the positions in `items_` of
    // `sortedItems_`.
    QList<qsizetype> catalogIndex_;
    QList<qsizetype> sortedOrder_;
    // Where the focus was last found in `visibleItems_`; checked before use.
    mutable qsizetype focusHint_ = 0;
};

}  // namespace sorvela
