#pragma once

#include <QObject>

class QAction;
class QMenuBar;

namespace sorvela {

class ClipboardCommands;
class PhotoCommands;
class ZoomCommands;
struct Environment;

// Every menu of a main window. The actions are made once for the app and shared by the
// menu bar of each main window, so a command acts on the shared models whichever window
// is in front.
class MainMenu : public QObject {
    Q_OBJECT

public:
    MainMenu(Environment& environment, QObject* parent = nullptr);
    ~MainMenu() override;

    // Fills a new window's menu bar: "Sorvela", "File", "Edit", "View", "Photo", "Help".
    void fill(QMenuBar* menuBar) const;

    PhotoCommands& photoCommands() const { return *photo_; }
    ClipboardCommands& clipboardCommands() const { return *clipboard_; }
    ZoomCommands& zoomCommands() const { return *zoom_; }
    QAction* aboutAction() const { return about_; }
    QAction* supportAction() const { return support_; }
    QAction* settingsAction() const { return settings_; }
    QAction* quitAction() const { return quit_; }
    QAction* newWindowAction() const { return newWindow_; }
    QAction* importPresetsAction() const { return importPresets_; }
    QAction* closeWindowAction() const { return closeWindow_; }

signals:
    void newWindowRequested();

private:
    Environment& environment_;
    PhotoCommands* photo_;
    ClipboardCommands* clipboard_;
    ZoomCommands* zoom_;
    QAction* about_;
    QAction* support_;
    QAction* settings_;
    QAction* quit_;
    QAction* newWindow_;
    QAction* importPresets_;
    QAction* closeWindow_;
};

}  // namespace sorvela
