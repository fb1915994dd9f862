#pragma once

#include <QFrame>
#include <QString>

class QFormLayout;
class QLabel;

namespace sorvela {

// One section of a grouped form: an optional heading, a rounded panel of rows (a label
// on the left, a control or value on the right) and an optional dimmed footer below.
class FormSection : public QWidget {
    Q_OBJECT

public:
    explicit FormSection(const QString& heading = {}, QWidget* parent = nullptr);

    void addRow(const QString& label, QWidget* field);
    // A control that carries its own label (a check box), across the whole row.
    void addRow(QWidget* wideField);
    void setFooter(const QString& text);

    QLabel* footer() const { return footer_; }

private:
    QFrame* panel_;
    QFormLayout* rows_;
    QLabel* footer_ = nullptr;
};

}  // namespace sorvela
