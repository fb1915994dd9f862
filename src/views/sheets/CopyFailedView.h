#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

namespace sorvela {

class LibraryViewModel;

// The copy sheet when a job could not start: the reason, another folder, or OK.
class CopyFailedView : public QWidget {
    Q_OBJECT

public:
    CopyFailedView(LibraryViewModel& library, const QString& message, QWidget* parent = nullptr);

    QPushButton* okButton() const { return ok_; }

private:
    QPushButton* ok_;
};

}  // namespace sorvela
