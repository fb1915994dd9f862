#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sorvela {

class ElidedLabel;
class LibraryViewModel;

// The copy sheet while a job runs: files and bytes done, speed and time left, the export
// and the destination, and Cancel. Speed is measured from when the view appeared, which
// is when the job started running: time spent in the export options is not copy time.
class CopyProgressView : public QWidget {
    Q_OBJECT

public:
    explicit CopyProgressView(LibraryViewModel& library, QWidget* parent = nullptr);

private:
    void refresh();

    LibraryViewModel& library_;
    QElapsedTimer started_;
    QLabel* icon_;
    QLabel* title_;
    QProgressBar* bar_;
    QLabel* bytes_;
    QLabel* remaining_;
    QLabel* exportTitle_;
    ElidedLabel* destination_;
    QPushButton* cancel_;
};

}  // namespace sorvela
