#include "views/sheets/ShareAlert.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/Texts.h"

namespace sorvela {

QMessageBox* showShareError(const QString& message) {
    auto* alert = new QMessageBox(QMessageBox::Warning, Texts::localized("Couldn't Share"),
                                  Texts::localized("Couldn't Share"), QMessageBox::Ok,
                                  QApplication::activeWindow());
    alert->setObjectName(QStringLiteral("shareErrorAlert"));
    // The reason may carry a file name.
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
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
