/*
 * Builds one block of a grouped form: an optional bold heading, then a framed panel whose form
 * layout holds the label-and-field rows, then an optional dimmed footer. Rows always go into the
 * panel, while the heading and footer sit outside it in the outer vertical layout, above and below
 * it.
 */
#include "views/common/FormSection.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvela {

FormSection::FormSection(const QString& heading, QWidget* parent)
    : QWidget(parent), panel_(new QFrame(this)), rows_(new QFormLayout(panel_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // An empty heading adds no label, so the panel starts at the top of the section.
    if (!heading.isEmpty()) {
        auto* title = new QLabel(heading, this);
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
    }
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setAutoFillBackground(true);
    panel_->setBackgroundRole(QPalette::Base);
    rows_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows_->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(panel_);
}

void FormSection::addRow(const QString& label, QWidget* field) {
    auto* title = new QLabel(label, panel_);
    // Plain text, so a label holding markup characters is shown as written.
    title->setTextFormat(Qt::PlainText);
    rows_->addRow(title, field);
}

void FormSection::addRow(QWidget* wideField) { rows_->addRow(wideField); }

void FormSection::setFooter(const QString& text) {
    // The footer is made on the first call and appended after the panel as the outer layout's last
    // item; later calls only replace its text.
    if (footer_ == nullptr) {
        footer_ = new QLabel(this);
        footer_->setTextFormat(Qt::PlainText);
        footer_->setWordWrap(true);
        footer_->setForegroundRole(QPalette::PlaceholderText);
        QFont small = footer_->font();
        // The footer's point size is scaled to 90%, for example 10 pt becomes 9 pt.
        small.setPointSizeF(small.pointSizeF() * 0.9);
        footer_->setFont(small);
        layout()->addWidget(footer_);
    }
    footer_->setText(text);
}

}  // namespace sorvela
