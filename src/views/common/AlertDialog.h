#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace sorvela {

// A window-modal alert: a bold title, a message shown exactly as given (file names and
// system errors are never read as markup) and one "OK" button.
class AlertDialog : public QDialog {
    Q_OBJECT

public:
    AlertDialog(const QString& title, const QString& message, QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    void setMessage(const QString& message);

private:
    QLabel* title_;
    QLabel* message_;
};

}  // namespace sorvela
