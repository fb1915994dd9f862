/*
 * Walks a folder tree depth first with the POSIX directory calls, keeps each regular file whose
 * extension is a media extension, and returns the photos sorted by creation date, then by
 * file-name order. listFolder reads one folder's entries and closes it before Walk looks at any of
 * them; Walk recurses into subfolders and collects kept photos and unnamable paths as it goes;
 * sortedByScanOrder orders the photos at the end. One entry counter runs across the whole walk, so
 * cancellation is checked every cancellationCheckInterval entries overall, not per folder. Paths
 * stay native bytes until a file is kept, and only then become text.
 */
#include "services/FileScanner.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/CancellationError.h"
#include "platform/CurrentTask.h"
#include "utilities/FileNameOrder.h"
#include "utilities/StableMergeSort.h"

namespace sorvela {

namespace {

// The media extensions as plain lower-case ASCII, so that the walk can test a name's
// bytes without building a text for every entry.
const std::unordered_set<std::string>& asciiMediaExtensions() {
    // Filled once on first use from the four extension sets; a function-local static, so its first
    // initialization is thread-safe under the language rules.
    static const std::unordered_set<std::string> extensions = [] {
        std::unordered_set<std::string> all;
        for (const QSet<QString>* set :
             {&MediaKinds::rawExtensions(), &MediaKinds::jpegExtensions(),
              &MediaKinds::heifExtensions(), &MediaKinds::videoExtensions()}) {
            for (const QString& extension : *set) {
                all.insert(extension.toStdString());
            }
        }
        return all;
    }();
    return extensions;
}

// Judges only the bytes after the last dot. A name with no dot, or whose only dot is its first
// character, is not media. For example "IMG_01.JPG" gives "JPG", which is lowered to "jpg" and
// looked up.
bool isMediaName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    std::string lower;
    lower.reserve(extension.size());
    for (const char c : extension) {
        const auto byte = static_cast<unsigned char>(c);
        // One byte outside ASCII hands the whole name to MediaKinds::ofPath. The fast path below
        // lowers only A to Z, which is exact only for ASCII text.
        if (byte >= 0x80) {
            // Full Unicode lower-casing decides names outside ASCII.
            return MediaKinds::ofPath(QString::fromUtf8(name.data(), qsizetype(name.size())))
                .has_value();
        }
        lower.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
    }
    return asciiMediaExtensions().contains(lower);
}

struct Entry {
    std::string name;
    // The dirent d_type, which some file systems report as DT_UNKNOWN.
    unsigned char type;
};

// Reads a folder's visible entries in the order the file system lists them. The folder
// is closed before any entry is looked at, so a deep tree holds one descriptor at a time.
std::vector<Entry> listFolder(const QByteArray& path) {
    std::vector<Entry> entries;
    DIR* dir = opendir(path.constData());
    if (dir == nullptr) {
        return entries;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;  // hidden, and "." and ".."
        }
        // d_type is kept so that most entries need no lstat later.
        entries.push_back({entry->d_name, entry->d_type});
    }
    closedir(dir);
    return entries;
}

class Walk {
public:
    explicit Walk(const FileFactsReader* readFacts) : readFacts_(readFacts) {}

    // Recursion depth equals folder depth. Files and subfolders are handled in listing order, so a
    // subfolder's photos are found between its siblings. The final sort settles the order.
    void folder(const QByteArray& path) {
        const std::vector<Entry> entries = listFolder(path);
        for (const Entry& entry : entries) {
            // The counter spans all folders. With the interval at 256, the 256th, 512th and later
            // entries check for cancellation, wherever they lie in the tree.
            if (++counter_ % FileScanner::cancellationCheckInterval == 0 &&
                CurrentTask::isCancelled()) {
                throw CancellationError();
            }
            QByteArray childPath = path;
            // A root path such as "/" already ends in a slash, so no second slash is added.
            if (!childPath.endsWith('/')) {
                childPath.append('/');
            }
            childPath.append(entry.name.data(), qsizetype(entry.name.size()));

            unsigned char type = entry.type;
            // lstat answers DT_UNKNOWN too when it fails. Such an entry is never entered as a
            // folder, but a media name still reaches keepIfRegular, which reads the facts again
            // and drops it unless it is regular.
            if (type == DT_UNKNOWN) {
                type = typeByLstat(childPath);
            }
            // Folders and links are never kept: a folder named "x.jpg" is entered, not kept, and a
            // link is neither kept nor followed.
            if (type != DT_DIR && type != DT_LNK && isMediaName(entry.name)) {
                keepIfRegular(childPath);
            }
            if (type == DT_DIR) {
                folder(childPath);
            }
        }
    }

    std::vector<PhotoItem> takeFound() { return std::move(found_); }
    QStringList takeUnnamable() { return std::move(unnamable_); }

private:
    // lstat, not stat, so a link to a folder is reported as a link and never entered. Anything but
    // a folder, link or regular file stays unknown.
    static unsigned char typeByLstat(const QByteArray& path) {
        struct stat info {};
        if (lstat(path.constData(), &info) != 0) {
            return DT_UNKNOWN;
        }
        if (S_ISDIR(info.st_mode)) {
            return DT_DIR;
        }
        if (S_ISLNK(info.st_mode)) {
            return DT_LNK;
        }
        return S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }

    void keepIfRegular(const QByteArray& path) {
        const QString url = QFile::decodeName(path);
        // A path whose bytes don't survive decoding and re-encoding names no file as text. It is
        // listed as unnamable only when the native facts show a regular file, and it never joins
        // the photos.
        if (QFile::encodeName(url) != path) {
            if (const auto facts = FileFacts::readNative(path);
                facts && facts->type == FileFacts::Type::regular) {
                unnamable_.append(url);
            }
            return;
        }
        const std::optional<FileFacts> facts =
            readFacts_ ? (*readFacts_)(url) : FileFacts::readNative(path);
        if (!facts || facts->type != FileFacts::Type::regular) {
            return;
        }
        found_.push_back(PhotoItem{url, facts->size, facts->creationDate});
    }

    const FileFactsReader* readFacts_;
    std::vector<PhotoItem> found_;
    QStringList unnamable_;
    long long counter_ = 0;
};

// One photo while sorting: its date as a number and its name key, made only when a
// comparison falls back to names.
struct Sortable {
    PhotoItem item;
    // Milliseconds since the epoch, worked out once per photo rather than in every comparison.
    std::optional<qint64> date;
    // Mutable so that the comparator, which takes const references, can fill the cache on first
    // use.
    mutable std::optional<FileNameOrder::Key> nameKey;
};

QList<PhotoItem> sortedByScanOrder(std::vector<PhotoItem> found) {
    std::vector<Sortable> items;
    items.reserve(found.size());
    for (PhotoItem& item : found) {
        std::optional<qint64> date;
        if (item.creationDate) {
            date = item.creationDate->toMSecsSinceEpoch();
        }
        items.push_back(Sortable{std::move(item), date, std::nullopt});
    }
    const FileNameOrder order;
    const auto nameKey = [&order](const Sortable& sortable) -> const FileNameOrder::Key& {
        // Name keys are built lazily, so photos with distinct dates never pay for one.
        if (!sortable.nameKey) {
            sortable.nameKey = order.key(FileURL::fileName(sortable.item.url).toString());
        }
        return *sortable.nameKey;
    };
    stableMergeSort(items, [&nameKey](const Sortable& a, const Sortable& b) {
        // The dates decide only when both photos have one and they differ. Equal dates, or a
        // missing date on either side, fall back to name order. The stable sort keeps walk order
        // among equal keys.
        if (a.date && b.date && *a.date != *b.date) {
            return *a.date < *b.date;
        }
        return nameKey(a) < nameKey(b);
    });
    QList<PhotoItem> result;
    result.reserve(qsizetype(items.size()));
    for (Sortable& sortable : items) {
        result.append(std::move(sortable.item));
    }
    return result;
}

FileScanner::Result walk(const QString& folder, const FileFactsReader* readFacts) {
    Walk walk(readFacts);
    // The folder is standardized and then encoded to native bytes, the form the walk builds child
    // paths in.
    walk.folder(QFile::encodeName(FileURL::standardized(folder)));
    return {sortedByScanOrder(walk.takeFound()), walk.takeUnnamable()};
}

}  // namespace

FileScanner::Result FileScanner::scan(const QString& folder) {
    return walk(folder, nullptr);
}

QList<PhotoItem> FileScanner::collect(const QString& folder) {
    return scan(folder).photos;
}

// Same walk and sort as scan, but the unnamable list is dropped.
QList<PhotoItem> FileScanner::collect(const QString& folder, const FileFactsReader& readFacts) {
    return walk(folder, &readFacts).photos;
}

}  // namespace sorvela
