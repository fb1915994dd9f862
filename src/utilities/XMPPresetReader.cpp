#include "utilities/XMPPresetReader.h"

#include "platform/xml/XmlDocument.h"
#include "utilities/CLocaleNumber.h"

#include <QFile>

namespace sorvela::XMPPresetReader {

namespace {

const QString& crs() {
    // Never destroyed: work on the pool may still read it while the process exits.
    static const QString& uri = *new QString(QString::fromLatin1(cameraRawNamespace));
    return uri;
}

const QString& rdf() {
    static const QString& uri = *new QString(QString::fromLatin1(rdfNamespace));
    return uri;
}

std::optional<double> numberOf(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return CLocaleNumber::parse(utf8);
}

bool isDescription(const XmlElement& element) {
    return element.namespaceURI() == rdf() && element.localName() == u"Description";
}

bool hasCameraRawSettings(const XmlElement& element) {
    for (const XmlAttribute& attribute : element.attributes()) {
        if (attribute.namespaceURI() == crs()) {
            return true;
        }
    }
    for (const XmlElement* child : element.childElements()) {
        if (child->namespaceURI() == crs()) {
            return true;
        }
    }
    return false;
}

// The first description, in document order with each element before its children, that
// holds Camera Raw settings.
const XmlElement* settingsDescription(const XmlDocument& document) {
    if (!document.root()) {
        return nullptr;
    }
    for (const XmlElement* element : document.root()->descendantsAndSelf()) {
        if (isDescription(*element) && hasCameraRawSettings(*element)) {
            return element;
        }
    }
    return nullptr;
}

// The rdf:li items of the element's first rdf:Seq, else of its first rdf:Alt; nothing when
// it has neither (an rdf:Bag is not read).
std::optional<QList<XmlElement*>> itemsOf(const XmlElement& element) {
    for (const char* container : {"Seq", "Alt"}) {
        const QList<XmlElement*> found =
            element.childElements(rdf(), QString::fromLatin1(container));
        if (!found.isEmpty()) {
            return found.front()->childElements(rdf(), QStringLiteral("li"));
        }
    }
    return std::nullopt;
}

// Curve points are written one pair per item, such as "0, 0"; every number of every item
// joins one flat list, and a piece that is no number is dropped.
std::vector<double> curvePoints(const QList<XmlElement*>& items) {
    std::vector<double> points;
    for (const XmlElement* item : items) {
        const QString text = item->textContent();
        for (QStringView piece : QStringView(text).split(u',', Qt::SkipEmptyParts)) {
            while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t')) {
                piece = piece.sliced(1);
            }
            while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t')) {
                piece.chop(1);
            }
            if (const std::optional<double> number = numberOf(piece.toString())) {
                points.push_back(*number);
            }
        }
    }
    return points;
}

// A look names its profile in the crs:Name attribute of its nested description; it is
// read only when no camera profile was set before it.
void readLook(const XmlElement& look, PresetSettings& settings) {
    const QString profileKey = QStringLiteral("CameraProfile");
    if (settings.contains(profileKey)) {
        return;
    }
    const QList<XmlElement*> descriptions =
        look.childElements(rdf(), QStringLiteral("Description"));
    if (descriptions.isEmpty()) {
        return;
    }
    if (const XmlAttribute* name = descriptions.front()->attribute(crs(), QStringLiteral("Name"))) {
        settings.insert(profileKey, PresetValue(name->value()));
    }
}

}  // namespace

PresetValue valueOf(const QString& text) {
    if (const std::optional<double> number = numberOf(text)) {
        return PresetValue(*number);
    }
    if (text == u"True") {
        return PresetValue(true);
    }
    if (text == u"False") {
        return PresetValue(false);
    }
    return PresetValue(text);
}

PresetFileReadResult read(const QString& path, const QString& fileName) {
    return readPresetFile(path, fileName, &readBytes);
}

PresetFileReadResult readBytes(QByteArrayView bytes, const QString& fileName) {
    const std::optional<XmlDocument> document = XmlDocument::parse(bytes);
    if (!document) {
        return PresetLoadError::unreadable(fileName);
    }
    const XmlElement* description = settingsDescription(*document);
    if (!description) {
        return PresetLoadError::unreadable(fileName);
    }

    PresetFileContents contents;
    PresetSettings& settings = contents.settings;
    for (const XmlAttribute& attribute : description->attributes()) {
        if (attribute.namespaceURI() == crs()) {
            settings.insert(attribute.localName(), valueOf(attribute.value()));
        }
    }
    for (const XmlElement* child : description->childElements()) {
        if (child->namespaceURI() != crs()) {
            continue;
        }
        const QString key = child->localName();
        const std::optional<QList<XmlElement*>> items = itemsOf(*child);
        if (key == u"Name") {
            // The last crs:Name element decides; one without items clears the title.
            if (items && !items->isEmpty()) {
                contents.title = items->front()->textContent();
            } else {
                contents.title.reset();
            }
        } else if (key == u"Look") {
            readLook(*child, settings);
        } else if (!items) {
            settings.insert(key, valueOf(child->textContent()));
        } else if (key.startsWith(u"ToneCurve")) {
            settings.insert(key, PresetValue(curvePoints(*items)));
        } else if (!items->isEmpty()) {
            settings.insert(key, valueOf(items->front()->textContent()));
        } else {
            settings.insert(key, valueOf(child->textContent()));
        }
    }

    const auto presetType = settings.constFind(QStringLiteral("PresetType"));
    if (presetType != settings.cend()) {
        const QString* type = std::get_if<QString>(&presetType.value());
        if (type && *type != u"Normal") {
            return PresetLoadError::notADevelopPreset(fileName);
        }
    }
    if (!contents.title) {
        const auto name = settings.constFind(QStringLiteral("Name"));
        if (name != settings.cend()) {
            if (const QString* text = std::get_if<QString>(&name.value())) {
                contents.title = *text;
            }
        }
    }
    return contents;
}

}  // namespace sorvela::XMPPresetReader
