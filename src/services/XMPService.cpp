#include "services/XMPService.h"

#include "platform/AtomicFileWriter.h"
#include "platform/CardFile.h"
#include "platform/CurrentTask.h"
#include "platform/FileSystemError.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlStream.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace sorvela {

namespace {

const QString rdfNamespace = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString xmpNamespace = QStringLiteral("http://ns.adobe.com/xap/1.0/");

struct Missing {};
// The file is there but could not be read; `code` is the system's reason.
struct Unreadable {
    int code = 0;
};
// Larger than any sidecar: not read, and not XMP this service will rewrite.
struct Oversized {};
using SidecarBytes = std::variant<QByteArray, Missing, Unreadable, Oversized>;

// Reads a whole sidecar. Only regular files of a sane size are read: a sidecar is outside
// input, and a device or a pipe named like one must not hang or flood the reader.
SidecarBytes readSidecar(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat linkInfo {};
    if (::lstat(name.constData(), &linkInfo) != 0) {
        return errno == ENOENT ? SidecarBytes(Missing{}) : SidecarBytes(Unreadable{errno});
    }
    const int fd = openCardFile(path);
    if (fd < 0) {
        return Unreadable{errno};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return Unreadable{code};
    }
    if (info.st_size > XMPService::maximumSidecarSize) {
        ::close(fd);
        return Oversized{};
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() >= XMPService::maximumSidecarSize) {
                break;
            }
            // The file may have grown since it was measured; read what is there.
            bytes.resize(std::min<qsizetype>(bytes.size() + 4096, XMPService::maximumSidecarSize));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            return Unreadable{code};
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    ::close(fd);
    bytes.truncate(filled);
    return bytes;
}

bool isDescription(const XmlElement& element) {
    return element.namespaceURI() == rdfNamespace && element.localNameView() == u"Description";
}

// Every rdf:Description, each before its children, in document order.
QList<XmlElement*> descriptions(const XmlDocument& document) {
    return document.elements(rdfNamespace, QStringLiteral("Description"));
}

// The text of an XMP property, read as the sidecar streams past: a whole document would
// hold many times the file's size, and a scan reads every sidecar of a card.
//
// An attribute of a description wins over a child element of it; an earlier description
// (in document order, each before its children) wins over a later one. A description's
// child element may come after descriptions nested in it, so the best find so far is kept
// with the number of its description until the document ends.
class XmpPropertyReader : public XmlStreamHandler {
public:
    explicit XmpPropertyReader(QString name) : name_(std::move(name)) {}

    const std::optional<QString>& value() const { return value_; }

    void startElement(const XmlElement& element) override {
        const qsizetype parent = open_.empty() ? notADescription : open_.back();
        if (collectingBelow_ < 0 && parent != notADescription && parent < foundIn_ &&
            element.namespaceURI() == xmpNamespace && element.localNameView() == name_) {
            // The first such child of its description: its text is the value.
            foundIn_ = parent;
            value_ = QString();
            collectingBelow_ = qsizetype(open_.size());
        }
        qsizetype description = notADescription;
        if (isDescription(element)) {
            description = descriptions_++;
            const XmlAttribute* attribute = element.attribute(xmpNamespace, name_);
            if (attribute && description < foundIn_) {
                foundIn_ = description;
                value_ = attribute->value();
            }
        }
        open_.push_back(description);
    }

    void endElement() override {
        open_.pop_back();
        if (qsizetype(open_.size()) == collectingBelow_) {
            collectingBelow_ = -1;
        }
    }

    void characters(const QString& text) override {
        if (collectingBelow_ >= 0) {
            *value_ += text;
        }
    }

private:
    static constexpr qsizetype notADescription = std::numeric_limits<qsizetype>::max();

    QString name_;
    std::optional<QString> value_;
    qsizetype foundIn_ = notADescription;  // the number of the description it came from
    qsizetype descriptions_ = 0;
    // Per open element, the number of the description it is (notADescription otherwise).
    std::vector<qsizetype> open_;
    // While the text of a child element is gathered: the depth it began at; else -1.
    qsizetype collectingBelow_ = -1;
};

std::optional<QString> xmpProperty(const QString& name, const QByteArray& bytes) {
    XmpPropertyReader reader(name);
    if (!XmlStream::read(bytes, reader)) {
        return std::nullopt;
    }
    return reader.value();
}

// What a rating write may change, of a sidecar read to write it: the first description,
// and for each property written the first description (in document order) that has it,
// with its first child element of that name. Of 8,000,000 empty elements, a document of
// all its nodes held 2.4 GB.
class RatingWritePruning : public XmlPruning {
public:
    explicit RatingWritePruning(QStringList names) : names_(std::move(names)) {}

    void started(const XmlElement& element) override {
        if (isDescription(element)) {
            // The properties a description that ended before this one began already had:
            // this one comes after it for those.
            open_.push_back({descriptions_++ == 0, found_});
        }
    }

    bool keeps(const XmlElement& element) override {
        if (isDescription(element)) {
            const Open started = open_.back();
            open_.pop_back();
            const quint32 has = properties(element);
            found_ |= has;
            return started.isFirst || (has & ~started.found) != 0;
        }
        // A child of a description that is the first to have the property.
        const XmlElement* parent = element.parent();
        if (!parent || !isDescription(*parent) || element.namespaceURI() != xmpNamespace) {
            return false;
        }
        const qsizetype index = names_.indexOf(element.localNameView());
        return index >= 0 && (open_.back().found & (1u << index)) == 0 &&
               parent->childElements(xmpNamespace, names_[index]).value(0) == &element;
    }

private:
    // The names `description` has as attributes or child elements, one bit each.
    quint32 properties(const XmlElement& description) const {
        quint32 has = 0;
        for (qsizetype i = 0; i < names_.size(); ++i) {
            if (description.attribute(xmpNamespace, names_[i]) ||
                !description.childElements(xmpNamespace, names_[i]).isEmpty()) {
                has |= 1u << i;
            }
        }
        return has;
    }

    struct Open {
        bool isFirst;
        quint32 found;
    };
    const QStringList names_;
    quint32 found_ = 0;
    qsizetype descriptions_ = 0;
    std::vector<Open> open_;  // the descriptions begun and not yet ended
};

void setXMPProperty(const QString& name, const QString& value, XmlDocument& document,
                    XmlElement* preferring) {
    const QList<XmlElement*> all = descriptions(document);
    for (XmlElement* description : all) {
        if (description->attribute(xmpNamespace, name)) {
            description->setAttribute(xmpNamespace, name, value);
            return;
        }
        const QList<XmlElement*> children = description->childElements(xmpNamespace, name);
        if (!children.isEmpty()) {
            children.first()->setTextContent(value);
            return;
        }
    }
    XmlElement* target = preferring ? preferring : all.value(0);
    if (!target) {
        return;
    }
    // Uses the prefix bound to the XMP namespace where the target stands, declaring
    // "xmp" on the target when there is none.
    target->setAttribute(xmpNamespace, name, value, QStringLiteral("xmp"));
}

// A signed decimal: optional "+" or "-" and ASCII digits only; none on overflow.
std::optional<qint64> signedDecimal(QStringView text) {
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        index = 1;
    }
    if (index == text.size()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side, which has room for the minimum.
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min()) {
            return std::nullopt;
        }
        return -value;
    }
    return value;
}

QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) {
        ++start;
    }
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
        --end;
    }
    return text.mid(start, end - start);
}

QString metadataDateNow() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

}  // namespace

QString XMPError::localizedDescription() const {
    if (code != Code::unreadableSidecar) {
        return systemMessage;
    }
    return Texts::format(Texts::localized("%@ exists but isn't valid XMP, so it was left untouched."),
                         {QFileInfo(sidecar).fileName()});
}

XMPService& XMPService::shared() {
    static XMPService* instance = new XMPService();  // lives for the process
    return *instance;
}

const QByteArray& XMPService::emptyPacket() {
    // Never destroyed: a write on the pool may still read it while the process exits.
    static const QByteArray* packet = new QByteArray(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Sorvela\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"/>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>");
    return *packet;
}

std::optional<Rating> XMPService::rating(const QByteArray& bytes) {
    const std::optional<QString> property = xmpProperty(QStringLiteral("Rating"), bytes);
    if (!property) {
        return std::nullopt;
    }
    const QString text = trimmedSpacesAndTabs(*property);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<qint64> number = signedDecimal(text);
    if (!number) {
        return std::nullopt;
    }
    // Other programs write -1 for a rejected photo; out-of-range values mean unrated.
    return Rating::fromRawValue(*number).value_or(Rating());
}

QHash<QString, Rating> XMPService::readRatings(const QStringList& sidecars) {
    QHash<QString, Rating> ratings;
    for (qsizetype index = 0; index < sidecars.size(); ++index) {
        if (index % 64 == 0 && CurrentTask::isCancelled()) {
            return ratings;
        }
        const SidecarBytes bytes = readSidecar(sidecars[index]);
        const QByteArray* contents = std::get_if<QByteArray>(&bytes);
        if (!contents) {
            continue;
        }
        const std::optional<Rating> found = rating(*contents);
        if (found && found->rawValue() >= 1) {
            ratings.insert(sidecars[index], *found);
        }
    }
    return ratings;
}

QFuture<QHash<QString, Rating>> XMPService::readRatingsAsync(const QStringList& sidecars,
                                                             std::stop_token token) {
    return TaskExecutor::shared().run(
        TaskPriority::userInitiated, [sidecars] { return readRatings(sidecars); },
        std::move(token));
}

std::optional<QByteArray> XMPService::ratedPacket(const QByteArray& packet, Rating rating) {
    RatingWritePruning pruning({QStringLiteral("Rating"), QStringLiteral("MetadataDate")});
    std::optional<XmlDocument> document = XmlDocument::parse(packet, pruning);
    if (!document) {
        return std::nullopt;
    }
    const QList<XmlElement*> all = descriptions(*document);
    if (all.isEmpty()) {
        return std::nullopt;
    }
    setXMPProperty(QStringLiteral("Rating"), QString::number(rating.rawValue()), *document,
                   nullptr);
    setXMPProperty(QStringLiteral("MetadataDate"), metadataDateNow(), *document, all.first());
    return document->serialize();
}

std::variant<QByteArray, XMPError> XMPService::ratedContents(const std::optional<QString>& sidecar,
                                                             Rating rating) {
    const QString path = sidecar.value_or(QString());
    const XMPError unreadable{XMPError::Code::unreadableSidecar, path, QString()};
    const SidecarBytes bytes = sidecar ? readSidecar(*sidecar) : SidecarBytes(Missing{});
    if (const Unreadable* failure = std::get_if<Unreadable>(&bytes)) {
        return XMPError{XMPError::Code::readFailed, path,
                        FileSystemError::fromErrno("Couldn't read", path, failure->code).description()};
    }
    if (std::holds_alternative<Oversized>(bytes)) {
        return unreadable;
    }
    const QByteArray& source =
        std::holds_alternative<Missing>(bytes) ? emptyPacket() : std::get<QByteArray>(bytes);
    std::optional<QByteArray> rated = ratedPacket(source, rating);
    if (!rated) {
        return unreadable;
    }
    return std::move(*rated);
}

std::optional<XMPError> XMPService::setRating(Rating rating, const QString& sidecar,
                                              WriteCheck check) {
    std::lock_guard lock(writeMutex_);
    const auto contents = ratedContents(sidecar, rating);
    if (const XMPError* failure = std::get_if<XMPError>(&contents)) {
        return *failure;
    }
    try {
        AtomicFileWriter::removeAbandonedTemporaries(QFileInfo(sidecar).absolutePath());
        AtomicFileWriter writer(sidecar);
        writer.write(std::get<QByteArray>(contents));
        if (check == WriteCheck::readBack) {
            // Before the rename: a sidecar the drive did not keep must not replace the
            // one standing there.
            writer.syncData();
            writer.checkOnDevice();
        }
        writer.commit();
    } catch (const FileSystemError& failure) {
        return XMPError{XMPError::Code::writeFailed, sidecar, failure.description()};
    }
    return std::nullopt;
}

QFuture<std::optional<XMPError>> XMPService::setRatingAsync(Rating rating,
                                                            const QString& sidecar) {
    auto promise = std::make_shared<QPromise<std::optional<XMPError>>>();
    QFuture<std::optional<XMPError>> future = promise->future();
    promise->start();
    const bool startDraining = queue_.withLock([&](Queue& queue) {
        queue.jobs.push_back([this, promise, rating, sidecar] {
            try {
                promise->addResult(setRating(rating, sidecar));
            } catch (...) {
                // Out of memory and the like: the caller hears of it, the queue goes on.
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        if (queue.draining) {
            return false;
        }
        queue.draining = true;
        return true;
    });
    if (startDraining) {
        TaskExecutor::shared().post(TaskPriority::userInitiated, [this] { drainQueue(); });
    }
    return future;
}

// Runs queued writes in order on one pool thread at a time; the next drain starts only
// after this one has seen the queue empty.
void XMPService::drainQueue() {
    while (true) {
        std::function<void()> job = queue_.withLock([](Queue& queue) {
            std::function<void()> next;
            if (queue.jobs.empty()) {
                queue.draining = false;
            } else {
                next = std::move(queue.jobs.front());
                queue.jobs.pop_front();
            }
            return next;
        });
        if (!job) {
            std::lock_guard lock(idleMutex_);
            idle_.notify_all();
            return;
        }
        job();
    }
}

bool XMPService::waitForQueuedWrites(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(idleMutex_);
    return idle_.wait_until(lock, deadline, [this] {
        return queue_.withLock([](const Queue& queue) { return !queue.draining; });
    });
}

}  // namespace sorvela
