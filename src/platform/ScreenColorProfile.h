#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QObject>

class QScreen;

namespace sorvela {

// The colour profile of a display. On X11, colour managers publish each display's ICC
// profile on the root window ("_ICC_PROFILE" for the first screen, "_ICC_PROFILE_<n>"
// for the n-th); other platforms and unmanaged displays have none.
namespace ScreenColorProfile {

// The raw ICC profile published for `screen`; empty when there is none.
QByteArray iccProfile(const QScreen* screen);

// The colour space of `screen`: its published profile when that parses, else sRGB (the
// space of an unmanaged display).
QColorSpace colorSpace(const QScreen* screen);

// The root-window property that holds the profile of the screen at `index`.
QByteArray propertyName(int index);

}  // namespace ScreenColorProfile

// Tells when a colour manager publishes a new profile for any display. On X11 it
// watches the root window's properties; elsewhere it never fires.
class ScreenProfileWatcher : public QObject {
    Q_OBJECT

public:
    static ScreenProfileWatcher& shared();

signals:
    void profileChanged();

private:
    ScreenProfileWatcher();
    class NativeFilter;
    NativeFilter* filter_ = nullptr;
};

}  // namespace sorvela
