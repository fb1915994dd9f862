/*
 * Wraps a frameless QLineEdit in a rounded box and links it both ways to the library's search
 * text. User edits push the text to the library, and searchTextChanged pulls it back into the
 * field. An event filter on the line edit reports focus changes to SearchFocus and handles Escape.
 * Find requests from SearchFocus are taken only when this field is visible in the requesting
 * window, and showEvent tries again once the field appears.
 */
#include "views/filterbar/SearchField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/FocusRules.h"
#include "views/common/SearchFocus.h"
#include "views/common/Symbols.h"

namespace sorvela {

SearchField::SearchField(LibraryViewModel& library, QWidget* parent)
    : QWidget(parent), library_(library), field_(new QLineEdit(this)), clear_(new QToolButton(this)) {
    setFixedWidth(fixedWidth);
    setToolTip(Texts::localized("Search file names (Ctrl+F)"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    auto* magnifier = new QLabel(this);
    magnifier->setPixmap(Symbols::icon("magnifyingglass", secondary).pixmap(14, 14));
    row->addWidget(magnifier);
    field_->setFrame(false);
    field_->setPlaceholderText(Texts::localized("Search file names"));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    field_->installEventFilter(this);
    row->addWidget(field_, 1);
    clear_->setIcon(Symbols::icon("xmark.circle.fill", secondary));
    clear_->setIconSize(QSize(14, 14));
    clear_->setAutoRaise(true);
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setToolTip(Texts::localized("Clear search"));
    clear_->setCursor(Qt::ArrowCursor);
    row->addWidget(clear_);

    // textEdited fires only for the user's edits, not for setText, so showSearchText never sends
    // text back to the library.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { library_.setSearchText(text); });
    connect(field_, &QLineEdit::returnPressed, this, &SearchField::giveFocusBack);
    // Only the library is cleared here; the field and the button follow through searchTextChanged.
    connect(clear_, &QToolButton::clicked, this, [this] { library_.setSearchText(QString()); });
    connect(&library, &LibraryViewModel::searchTextChanged, this, &SearchField::showSearchText);
    connect(&SearchFocus::shared(), &SearchFocus::searchRequested, this,
            &SearchField::honourFocusRequest);
    showSearchText();
}

// Returns true only for Escape, so the line edit never sees it; every other event passes on.
bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::FocusIn:
            SearchFocus::shared().setHeld(field_, true);
            update();
            break;
        case QEvent::FocusOut:
            // The hold is released only when isFocusLeftForGood says so; otherwise the window goes
            // on treating the field as holding the keyboard.
            if (isFocusLeftForGood(*static_cast<QFocusEvent*>(event))) {
                SearchFocus::shared().setHeld(field_, false);
            }
            update();
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                library_.setSearchText(QString());
                giveFocusBack();
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

// Fills a rounded box with 8% of the text colour, and outlines it in the highlight colour while
// the line edit has the focus.
void SearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    background.addRoundedRect(box, 6, 6);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.08);
    painter.fillPath(background, fill);
    if (field_->hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawPath(background);
    }
}

void SearchField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A request made while the field was off screen (find in the single image) is
    // carried out now.
    honourFocusRequest();
}

void SearchField::showSearchText() {
    // QLineEdit::setText moves the cursor to the end, so the field is left alone when it already
    // shows the text, as it does after the user's own edit.
    if (field_->text() != library_.searchText()) {
        field_->setText(library_.searchText());
    }
    // The clear button is shown only while there is text to clear.
    clear_->setVisible(!library_.searchText().isEmpty());
}

void SearchField::honourFocusRequest() {
    // Only a find made in this field's own window is answered here.
    if (!isVisible() || !SearchFocus::shared().takeSearchRequest(window())) {
        return;
    }
    // The focus is set on the next event-loop pass, with the line edit as the context object, so
    // the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, field_, [this] { field_->setFocus(Qt::ShortcutFocusReason); });
}

void SearchField::giveFocusBack() {
    field_->clearFocus();
    // The focus leaves the field but may have nowhere to go; make sure the window hears.
    SearchFocus::shared().setHeld(field_, false);
}

}  // namespace sorvela
