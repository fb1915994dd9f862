#pragma once

#include <QLabel>
#include <QString>

namespace sorvela {

// One line of plain text, a file or folder name or a path, that leaves out its middle
// when it does not fit, so its start and its end (a file's extension) stay visible. The
// whole text stays the label's text, read by assistive technology, and its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    // What the label shows at its present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace sorvela
