#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

#include "services/CopyService.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace sorvela {

class LibraryViewModel;

// The copy sheet after a job: how it ended, what was copied, skipped, renamed or failed,
// and the way on: show the files, share an export, unmark the copied photos, done.
class CopyReportView : public QWidget {
    Q_OBJECT

public:
    // `jobMarks` are the marked photos the job copied; "Clear Marks" unmarks those only,
    // not photos marked while it ran.
    CopyReportView(LibraryViewModel& library, const CopyService::Report& report,
                   QSet<QString> jobMarks, QWidget* parent = nullptr);

    // The title for a report, given whether the job was interrupted.
    static QString title(const CopyService::Report& report, bool interrupted);

    QPushButton* doneButton() const { return done_; }

private:
    void addSummaryRow(QVBoxLayout* summary, const QString& title, const QString& detail);

    LibraryViewModel& library_;
    QPushButton* done_;
};

}  // namespace sorvela
