#pragma once

#include <QWidget>

#include "models/VolumeInfo.h"

class QToolButton;

namespace sorvela {

class BusyIndicator;

// One volume in the sidebar: its symbol, its name and free space, and on a card either
// the eject button or, while the card is being ejected, a small spinner.
class VolumeRow : public QWidget {
    Q_OBJECT

public:
    VolumeRow(const VolumeInfo& volume, bool isEjecting, QWidget* parent = nullptr);

    // "<size> free" with the size as a file manager shows it; empty when unknown.
    static QString freeSpaceText(const VolumeInfo& volume);

    QToolButton* ejectButton() const { return eject_; }
    BusyIndicator* spinner() const { return spinner_; }

signals:
    void ejectRequested();

private:
    QToolButton* eject_ = nullptr;
    BusyIndicator* spinner_ = nullptr;
};

}  // namespace sorvela
