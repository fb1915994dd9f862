/*
 * A rounded search box: a magnifier, a frameless line edit, and a clear button shown only while
 * there is text. Each text change is passed on as queryChanged. An event filter on the edit
 * handles focus and keys: Escape clears the text and drops focus, and Return or Enter only drop
 * focus. The first focus of a showing that arrives while the pointer is not over the field is
 * handed back to the photo keys through SearchFocus.
 */
#include "views/presets/PresetSearchField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "platform/Texts.h"
#include "views/common/FocusRules.h"
#include "views/common/SearchFocus.h"
#include "views/common/Symbols.h"

namespace sorvela {

PresetSearchField::PresetSearchField(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);

    auto* magnifier = new QLabel(this);
    magnifier->setPixmap(Symbols::icon("magnifyingglass").pixmap(14, 14));
    row->addWidget(magnifier);

    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setPlaceholderText(Texts::localized("Search presets"));
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Routes the edit's focus and key events through eventFilter before the edit sees them.
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);

    clear_ = new QToolButton(this);
    clear_->setIcon(Symbols::icon("xmark.circle.fill"));
    clear_->setAutoRaise(true);
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setToolTip(Texts::localized("Clear search"));
    clear_->setVisible(false);
    // Clearing fires textChanged, which hides this button and emits an empty query.
    connect(clear_, &QToolButton::clicked, edit_, &QLineEdit::clear);
    row->addWidget(clear_);

    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        emit queryChanged(text);
    });
}

QString PresetSearchField::query() const { return edit_->text(); }

void PresetSearchField::setQuery(const QString& query) { edit_->setText(query); }

// isHovered_ is taken as the sign of a click: focus that arrives with the pointer outside the
// field is deflected, unless this showing has already deflected once.
void PresetSearchField::focusChanged(bool focused) {
    if (focused && !isHovered_ && !hasDeflected_) {
        // A focus the user did not click for: hand it back to the photo keys, once per
        // showing. A second one, or any click into the field, is accepted.
        hasDeflected_ = true;
        SearchFocus::shared().handKeysBack(window());
        return;
    }
    SearchFocus::shared().setHeld(edit_, focused);
}

bool PresetSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            focusChanged(true);
            update();
            break;
        case QEvent::FocusOut:
            // A focus-out that isFocusLeftForGood rejects leaves the field's hold on the keys in
            // place.
            if (isFocusLeftForGood(*static_cast<QFocusEvent*>(event))) {
                focusChanged(false);
            }
            update();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Returning true consumes the key, so the edit does not process it; the clear emits an
            // empty query before focus goes.
            if (key == Qt::Key_Escape) {
                edit_->clear();
                edit_->clearFocus();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                edit_->clearFocus();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The field is filled with 8% of the text colour and gets a highlight outline only while the edit
// has focus; the update() calls on focus in and out repaint it.
void PresetSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.08);
    painter.fillPath(shape, fill);
    if (edit_->hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawPath(shape);
    }
}

void PresetSearchField::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    QWidget::enterEvent(event);
}

void PresetSearchField::leaveEvent(QEvent* event) {
    isHovered_ = false;
    QWidget::leaveEvent(event);
}

void PresetSearchField::showEvent(QShowEvent* event) {
    // Resets the one deflection allowed per showing.
    hasDeflected_ = false;
    QWidget::showEvent(event);
}

}  // namespace sorvela
