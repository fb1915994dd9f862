#pragma once

#include <QDialog>
#include <QSet>
#include <QString>

#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

class EditStore;
class PresetStore;

// The sheet that goes with every copy, export and export-and-share job, from the export
// options to the report. It follows the library's copy state: the options while an
// export is set up, the progress while the job runs, the report when it has finished and
// the reason when it could not start. While a job runs it cannot be closed; Escape then
// cancels the job (the progress view's Cancel).
class CopySheet : public QDialog {
    Q_OBJECT

public:
    // The width of the sheet, unless a page needs more.
    static constexpr int sheetWidth = 440;

    CopySheet(LibraryViewModel& library, QWidget* parent);

    // The one way the sheet closes: nothing while a job runs, else back to idle.
    static void dismiss(LibraryViewModel& library);

    // The page shown now (for tests).
    QWidget* page() const { return page_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void follow();

    LibraryViewModel& library_;
    QWidget* page_ = nullptr;
    std::optional<LibraryViewModel::CopyState::Kind> shownKind_;
    // The marked photos of the running job, so that "Clear Marks" leaves marks made while
    // it ran.
    QSet<QString> jobMarks_;
};

}  // namespace sorvela
