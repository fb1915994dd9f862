/*
 * Builds the status strip as one horizontal row of plain-text labels that setCounts refills, and
 * shows or hides, from a stored Counts value. The copy button, once set, sits right after the
 * marks label and is shown and hidden along with it. Trailing widgets such as the size slider go
 * at the far right. The text getters read the stored counts, so after setCounts they return
 * exactly what the labels show.
 */
#include "views/grid/GridStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "models/FileURL.h"
#include "platform/Texts.h"
#include "views/common/ElidedLabel.h"
#include "views/common/Shortcuts.h"

namespace sorvela {

namespace {

// Plain text format keeps a file name from being read as rich text. Secondary labels take the
// placeholder colour.
QLabel* plainLabel(QWidget* parent, bool secondary = false) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

}  // namespace

GridStatusBar::GridStatusBar(QWidget* parent)
    : QWidget(parent),
      row_(new QHBoxLayout(this)),
      files_(plainLabel(this)),
      marked_(plainLabel(this, true)),
      name_(new ElidedLabel(this)),
      size_(plainLabel(this, true)) {
    row_->setContentsMargins(12, 6, 12, 6);
    row_->setSpacing(12);
    marked_->setToolTip(
        Texts::format(Texts::localized("%@-click a photo to mark every photo up to it"),
                      {Shortcuts::text(Qt::Key_Shift)}));
    name_->setTextInteractionFlags(Qt::NoTextInteraction);
    // A long name gives way to the counts, which are the strip's first business.
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row_->addWidget(files_);
    row_->addWidget(marked_);
    row_->addStretch(1);
    row_->addWidget(name_);
    row_->addWidget(size_);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    // Running setCounts with empty counts sets the first texts and hides the marks, the name and
    // the size until real counts arrive.
    setCounts({});
}

void GridStatusBar::setCounts(const Counts& counts) {
    counts_ = counts;
    files_->setText(filesText());
    marked_->setText(markedText());
    marked_->setVisible(counts.marked > 0);
    // copyButton_ is a QPointer, so it reads null once the button has been destroyed elsewhere,
    // and the visibility update is then skipped.
    if (copyButton_) {
        copyButton_->setVisible(counts.marked > 0);
    }
    name_->setText(focusedName());
    size_->setText(focusedSize());
    name_->setVisible(counts.focused.has_value());
    size_->setVisible(counts.focused.has_value());
}

void GridStatusBar::setCopyButton(QWidget* button) {
    if (copyButton_) {
        // The earlier button is only scheduled for deletion, so it is destroyed once control
        // returns to the event loop rather than during this call.
        copyButton_->deleteLater();
    }
    copyButton_ = button;
    if (button) {
        button->setFocusPolicy(Qt::NoFocus);
        // Inserting it right after the marks label puts it ahead of the stretch, so it stays
        // beside the marks rather than drifting to the right.
        row_->insertWidget(row_->indexOf(marked_) + 1, button);
        // It starts with the visibility that matches the current marks, because setCounts may
        // already have run before the button arrived.
        button->setVisible(counts_.marked > 0);
    }
}

void GridStatusBar::addTrailingWidget(QWidget* widget) {
    widget->setFocusPolicy(Qt::NoFocus);
    row_->addWidget(widget);
}

QString GridStatusBar::filesText() const {
    return Texts::format(Texts::localized("%lld of %lld files"),
                         {QString::number(counts_.visible), QString::number(counts_.scanned)});
}

QString GridStatusBar::markedText() const {
    if (counts_.marked == 0) {
        return {};
    }
    return Texts::format(Texts::localized("%lld marked · %@"),
                         {QString::number(counts_.marked), Texts::byteCount(counts_.markedBytes)});
}

QString GridStatusBar::focusedName() const {
    return counts_.focused ? FileURL::fileName(counts_.focused->url).toString() : QString();
}

QString GridStatusBar::focusedSize() const {
    return counts_.focused ? Texts::byteCount(counts_.focused->fileSize) : QString();
}

void GridStatusBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The divider along the top edge.
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    // The text colour at 15% opacity gives a faint top line that follows the palette in both light
    // and dark themes.
    line.setAlphaF(0.15);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

}  // namespace sorvela
