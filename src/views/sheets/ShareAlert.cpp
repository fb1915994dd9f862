#include "views/sheets/ShareAlert.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "platform/Texts.h"
#include "views/common/WholeTitleWidth.h"

namespace sorvela {

QMessageBox* showShareError(const QString& message) {
    auto* alert = new QMessageBox(QMessageBox::Warning, Texts::localized("Couldn't Share"),
                                  Texts::localized("Couldn't Share"), QMessageBox::Ok,
                                  QApplication::activeWindow());
    alert->setObjectName(QStringLiteral("shareErrorAlert"));
    // The reason may carry a file name.
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
    // The box takes the width of its layout, which by itself leaves the title bar too
    // narrow for the title: a row as wide as the whole title widens it.
    if (auto* grid = qobject_cast<QGridLayout*>(alert->layout())) {
        const QMargins margins = grid->contentsMargins();
        grid->addItem(new QSpacerItem(wholeTitleWidth(*alert) - margins.left() - margins.right(), 0,
                                      QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    alert->setWindowModality(Qt::ApplicationModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->show();
    return alert;
}

void reportUnstarted(bool started, const QString& tool) {
    if (!started) {
        showShareError(Texts::format(Texts::localized("%@ could not be started."), {tool}));
    }
}

}  // namespace sorvela
