/*
 * Builds and shows the app's single About dialog. A file-scope QPointer tracks the dialog. Because
 * the dialog deletes itself on close, the pointer then becomes null, and the next request builds a
 * new one. A panel already open is only shown, raised and activated again.
 */
#include "views/shell/AboutPanel.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "utilities/AppInfo.h"
#include "views/common/WindowKeys.h"
#include "views/common/WindowPlacement.h"

namespace sorvela::AppInfo {

namespace {

// Becomes null by itself once the panel is deleted on close.
QPointer<QDialog> openPanel;

QLabel* centredLabel(const QString& text, Qt::TextFormat format, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(format);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QDialog* makePanel() {
    // No parent: the panel is its own top-level window and frees itself on close.
    auto* panel = new QDialog;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Escape closes it as any dialog; the close key as any other window of the app.
    WindowKeys::closesWithCloseKey(panel);
    panel->setWindowTitle(Texts::format(Texts::localized("About %@"), {applicationName()}));
    auto* layout = new QVBoxLayout(panel);
    // The dialog takes exactly its contents' size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(36, 24, 36, 18);

    const QIcon icon = QApplication::windowIcon();
    // Without a window icon, the image row is left out.
    if (!icon.isNull()) {
        auto* image = new QLabel(panel);
        image->setPixmap(icon.pixmap(64, 64));
        image->setAlignment(Qt::AlignHCenter);
        layout->addWidget(image);
    }
    QLabel* name = centredLabel(applicationName(), Qt::PlainText, panel);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    name->setFont(bold);
    layout->addWidget(name);
    layout->addWidget(centredLabel(Texts::format(Texts::localized("Version %@"), {version()}),
                                   Qt::PlainText, panel));

    // The credits are our own rich text; the secondary text colour sets them apart.
    QLabel* credits = centredLabel(aboutCredits(), Qt::RichText, panel);
    credits->setOpenExternalLinks(true);
    credits->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The placeholder text role draws the credits dimmer than the name and version.
    credits->setForegroundRole(QPalette::PlaceholderText);
    layout->addSpacing(6);
    layout->addWidget(credits);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, panel);
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    // Return presses OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->setCenterButtons(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, panel, &QDialog::accept);
    layout->addWidget(buttons);
    return panel;
}

}  // namespace

void showAboutPanel() {
    // Only a newly built panel is centred; one already open stays where it is.
    if (openPanel == nullptr) {
        openPanel = makePanel();
        // Over the window it was asked from, not wherever the window manager would put it.
        WindowPlacement::centreOver(openPanel, QApplication::activeWindow());
    }
    openPanel->show();
    openPanel->raise();
    openPanel->activateWindow();
}

QWidget* aboutPanel() {
    return openPanel;
}

}  // namespace sorvela::AppInfo
