/*
 * Builds one volume's sidebar row once, at construction: an icon, an eliding name with an optional
 * free-space caption, and for removable volumes either an eject button or a spinner depending on
 * `isEjecting`. The ejecting state is fixed for the row's life, and `ejectRequested` is the only
 * way the row reports a click.
 */
#include "views/shell/VolumeRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "views/common/BusyIndicator.h"
#include "views/common/ElidedLabel.h"
#include "views/common/Symbols.h"

namespace sorvela {

VolumeRow::VolumeRow(const VolumeInfo& volume, bool isEjecting, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 3, 4, 3);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    // Removable volumes get the card symbol and every other volume the drive symbol.
    icon->setPixmap(Symbols::icon(volume.isRemovable ? "sdcard" : "internaldrive").pixmap(18, 18));
    row->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new ElidedLabel(this);
    name->setText(volume.name);
    texts->addWidget(name);
    // An empty result means the capacity is unknown, and then no caption line is added.
    const QString free = freeSpaceText(volume);
    if (!free.isEmpty()) {
        auto* caption = new QLabel(free, this);
        caption->setTextFormat(Qt::PlainText);
        caption->setForegroundRole(QPalette::PlaceholderText);
        QFont small = caption->font();
        // Scales the caption to 85% of the label's own size, so a 13 pt default becomes 11.05 pt.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        caption->setFont(small);
        texts->addWidget(caption);
    }
    // Stretch 1 lets the text column take the spare width, which keeps the eject button or spinner
    // pinned to the right edge.
    row->addLayout(texts, 1);

    // Fixed volumes return here with neither child, so `ejectButton()` and `spinner()` both stay
    // null for them.
    if (!volume.isRemovable) {
        return;
    }
    // While ejecting, the spinner replaces the button, so there is nothing to click twice.
    if (isEjecting) {
        spinner_ = new BusyIndicator(14, this);
        row->addWidget(spinner_);
        return;
    }
    eject_ = new QToolButton(this);
    eject_->setAutoRaise(true);
    // NoFocus means clicking eject leaves keyboard focus where it was.
    eject_->setFocusPolicy(Qt::NoFocus);
    eject_->setText(Texts::localized("Eject"));
    eject_->setIcon(Symbols::icon("eject.fill", palette().color(QPalette::PlaceholderText)));
    eject_->setIconSize(QSize(14, 14));
    // The name is escaped as plain text and kept on one line, so markup-like characters in a
    // volume name show literally.
    eject_->setToolTip(Qt::convertFromPlainText(
        Texts::format(Texts::localized("Eject “%@”"), {volume.name}), Qt::WhiteSpaceNoWrap));
    connect(eject_, &QToolButton::clicked, this, &VolumeRow::ejectRequested);
    row->addWidget(eject_);
}

QString VolumeRow::freeSpaceText(const VolumeInfo& volume) {
    // `availableCapacity` is tested and then dereferenced, so an unset capacity yields an empty
    // string rather than "0 free".
    if (!volume.availableCapacity) {
        return {};
    }
    return Texts::format(Texts::localized("%@ free"), {Texts::byteCount(*volume.availableCapacity)});
}

}  // namespace sorvela
