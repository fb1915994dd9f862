/*
 * Builds the alert from two plain-text labels and one button box. The title is bold and the
 * message wraps and can be selected. The message is kept at least as wide as the title bar needs.
 * The single button has the reject role, so OK and Escape both end the dialog through reject().
 * setMessage resizes the dialog to fit the new text.
 */
#include "views/common/AlertDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Texts.h"
#include "views/common/WholeTitleWidth.h"

namespace sorvela {

AlertDialog::AlertDialog(const QString& title, const QString& message, QWidget* parent)
    : QDialog(parent), title_(new QLabel(title, this)), message_(new QLabel(message, this)) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(8);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    layout->addWidget(title_);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wide enough for the title bar to show the whole title.
    const QMargins margins = layout->contentsMargins();
    // If wholeTitleWidth gives 500, the 20 + 20 margins leave a 460 minimum. Shorter titles fall
    // back to 300.
    message_->setMinimumWidth(
        std::max(300, wholeTitleWidth(*this) - margins.left() - margins.right()));
    layout->addWidget(message_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Texts::localized("OK"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString AlertDialog::title() const { return title_->text(); }

QString AlertDialog::message() const { return message_->text(); }

void AlertDialog::setMessage(const QString& message) {
    message_->setText(message);
    // Resizes to the new size hint, so a longer message gets the lines it needs rather than the
    // old height.
    adjustSize();
}

}  // namespace sorvela
