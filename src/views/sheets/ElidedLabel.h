#pragma once

#include <QString>
#include <QWidget>

namespace sorvela {

// One line of plain text that leaves out the middle when it does not fit, so both the
// start and the end of a long path stay visible.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace sorvela
