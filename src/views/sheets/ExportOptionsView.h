#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace sorvela {

class ElidedLabel;
class ExportSettingsForm;
class LibraryViewModel;

// The export form of the copy sheet: format, quality or bit depth, size, look and
// location, where the files go, and Export or Share. Every choice is written into the
// library's stored settings the moment it is made, so Cancel undoes nothing and the next
// export opens with the same choices.
class ExportOptionsView : public QWidget {
    Q_OBJECT

public:
    explicit ExportOptionsView(LibraryViewModel& library, QWidget* parent = nullptr);

    QPushButton* exportButton() const { return export_; }

private:
    void refresh();
    void start(bool share);

    LibraryViewModel& library_;
    QLabel* icon_;
    QLabel* title_;
    ExportSettingsForm* form_;
    QLabel* note_;
    ElidedLabel* destination_;
    QCheckBox* dateFolders_;
    QPushButton* share_;
    QPushButton* export_;
};

}  // namespace sorvela
