#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace sorvela {

// A row of joined, mutually exclusive buttons for choosing one of a few options. It never
// takes the keyboard focus.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const;
    // Shows the option without announcing it.
    void setCurrentIndex(int index);

signals:
    // The user chose an option.
    void chosen(int index);

private:
    QButtonGroup* group_;
};

}  // namespace sorvela
