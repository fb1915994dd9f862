#pragma once

class QWidget;

namespace sorvela {

// Where a window goes when it first shows, when it was asked for from another window.
// Left to itself, a plain window manager puts it in a corner of the screen, away from
// what the user was doing. Call before the window is shown (or again once a shown one has
// changed size); without an origin on screen, the window manager places it.
namespace WindowPlacement {

// Centred over `origin`, inside the origin's screen.
void centreOver(QWidget* window, const QWidget* origin);

// A step down and to the right of `origin`, so that the origin's title stays in sight
// (inside the origin's screen): another main window.
void cascadeFrom(QWidget* window, const QWidget* origin);

}  // namespace WindowPlacement
}  // namespace sorvela
