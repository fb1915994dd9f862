/*
 * Resolves the app's symbol names to icons, or paints them directly. `icon(name)` first looks the
 * name up in a fixed table of freedesktop names and returns the theme's icon when the current
 * theme has one. Otherwise, and always when a fixed colour is given, it wraps the name's drawing
 * in a SymbolIconEngine. That engine scales the 24-unit drawing to whatever size Qt asks for and
 * picks the colour per icon mode at paint time. `paint` skips icons and draws straight into a
 * caller's box; a name with no drawing gives a null icon or paints nothing.
 */
#include "views/common/Symbols.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <optional>

#include "views/common/SymbolDrawings.h"

namespace sorvela {

namespace {

// Paints one of our drawings at any size, in the palette's text colour unless a fixed
// colour was asked for; disabled icons use the palette's disabled text colour.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, SymbolDrawing drawing, std::optional<QColor> color)
        : name_(std::move(name)), drawing_(std::move(drawing)), color_(color) {}

    // Fits the drawing into the largest square centred in `rect`: a 32 × 20 rect gives side 20, a
    // shift of 6 across and 0 down, and a scale of 20/24. save/restore keep that transform off the
    // caller's painter.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal side = qMin(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        drawing_(*painter, colorFor(mode));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // Starts fully transparent so whatever the drawing leaves untouched stays see-through.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The copy keeps name, drawing and colour, so it paints exactly like the original.
    QIconEngine* clone() const override { return new SymbolIconEngine(name_, drawing_, color_); }
    QString key() const override { return QStringLiteral("sorvela-symbol"); }
    QString iconName() override { return name_; }

private:
    // Disabled wins even over a fixed colour; next comes the fixed colour, then HighlightedText
    // for Selected, and WindowText for Normal and Active. The palette is read at each paint, so a
    // palette change shows on the next repaint.
    QColor colorFor(QIcon::Mode mode) const {
        const QPalette palette = QApplication::palette();
        if (mode == QIcon::Disabled) {
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        }
        if (color_) {
            return *color_;
        }
        if (mode == QIcon::Selected) {
            return palette.color(QPalette::HighlightedText);
        }
        return palette.color(QPalette::WindowText);
    }

    QString name_;
    SymbolDrawing drawing_;
    std::optional<QColor> color_;
};

// Built once, on the first call.
const QHash<QString, QString>& themeNames() {
    // Only names whose freedesktop icon shows the same thing; the rest are always ours.
    static const QHash<QString, QString> names{
        {"sdcard", "media-flash"},
        {"internaldrive", "drive-harddisk"},
        {"folder", "folder"},
        {"eject.fill", "media-eject"},
        {"exclamationmark.triangle", "dialog-warning"},
        {"plus", "list-add"},
        {"minus", "list-remove"},
        {"photo", "image-x-generic"},
        {"arrow.up", "go-up"},
        {"arrow.down", "go-down"},
        {"magnifyingglass", "edit-find"},
        {"doc.on.doc", "edit-copy"},
        {"square.and.arrow.up", "document-send"},
    };
    return names;
}

// The returned QIcon owns the engine; without a drawing it is a null icon.
QIcon drawnIcon(const QString& name, std::optional<QColor> color) {
    SymbolDrawing drawing = symbolDrawing(name);
    if (!drawing) {
        return {};
    }
    return QIcon(new SymbolIconEngine(name, std::move(drawing), color));
}

}  // namespace

namespace Symbols {

QIcon icon(const QString& name) {
    const QString theme = themeName(name);
    // The theme is tried only for mapped names the current theme actually has; an unmapped name
    // yields an empty string here.
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) {
        return QIcon::fromTheme(theme);
    }
    return drawnIcon(name, std::nullopt);
}

// Never consults the theme, so the given colour always shows.
QIcon icon(const QString& name, const QColor& color) {
    return drawnIcon(name, color);
}

// Unlike the icon engine, this scales width and height separately, so a box that is not square
// stretches the drawing.
void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
    const SymbolDrawing drawing = symbolDrawing(name);
    if (!drawing) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24, box.height() / 24);
    drawing(painter, color);
    painter.restore();
}

QStringList names() {
    return symbolDrawingNames();
}

// Counts only our own drawings, not theme icons.
bool hasSymbol(const QString& name) {
    return static_cast<bool>(symbolDrawing(name));
}

QString themeName(const QString& name) {
    // Unmapped names get QHash's default, an empty string.
    return themeNames().value(name);
}

}  // namespace Symbols
}  // namespace sorvela
