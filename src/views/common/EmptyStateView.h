#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace sorvela {

// The placeholder for missing content: a large symbol, a title, a description and at most
// one plain button, centred in the space it is given.
class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    EmptyStateView(const QString& symbol, const QString& title, const QString& description = {},
                   QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTitle(const QString& title);
    void setDescription(const QString& description);
    // Shows a button under the description; an empty title removes it.
    void setAction(const QString& title);

    QString title() const;
    QString description() const;
    QPushButton* actionButton() const { return button_; }

signals:
    void actionTriggered();

private:
    QLabel* symbol_;
    QLabel* title_;
    QLabel* description_;
    QPushButton* button_;
};

}  // namespace sorvela
