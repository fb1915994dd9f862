/*
 * Builds one checkable tool button per title in an exclusive QButtonGroup, each with its index as
 * id, and forwards the group's idClicked as chosen.
 */
#include "views/sheets/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace sorvela {

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int index = 0; index < titles.size(); ++index) {
        auto* button = new QToolButton(this);
        button->setText(titles[index]);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group_->addButton(button, index);
        layout->addWidget(button);
    }
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::chosen);
}

// checkedId is -1 until a button is checked, by a click or by setCurrentIndex.
int SegmentedControl::currentIndex() const {
    return group_->checkedId();
}

void SegmentedControl::setCurrentIndex(int index) {
    // An index with no button is ignored; setChecked emits no click, so chosen stays quiet.
    if (QAbstractButton* button = group_->button(index)) {
        button->setChecked(true);
    }
}

}  // namespace sorvela
