#pragma once

#include <QList>
#include <QObject>

class QAction;

namespace sorvela {

class LibraryViewModel;

// The zoom items of the View menu, shared by every main window and enabled only while
// the single image is shown.
class ZoomCommands : public QObject {
    Q_OBJECT

public:
    explicit ZoomCommands(LibraryViewModel& library, QObject* parent = nullptr);

    // "Zoom In", "Zoom Out", "Zoom to Fit", "Toggle Fit / 100%", in menu order.
    QList<QAction*> actions() const { return actions_; }

private:
    void update();

    LibraryViewModel& library_;
    QList<QAction*> actions_;
};

}  // namespace sorvela
