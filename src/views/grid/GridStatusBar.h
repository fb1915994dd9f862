#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "models/PhotoItem.h"

class QLabel;
class QHBoxLayout;

namespace sorvela {

class ElidedLabel;

// The strip under the grid: how many files show of how many, the marks and their size
// (with the copy button beside them while anything is marked), and the focused photo's
// name and size on the right.
class GridStatusBar : public QWidget {
    Q_OBJECT

public:
    struct Counts {
        qsizetype visible = 0;
        qsizetype scanned = 0;
        qsizetype marked = 0;
        qint64 markedBytes = 0;
        std::optional<PhotoItem> focused;
        bool operator==(const Counts&) const = default;
    };

    explicit GridStatusBar(QWidget* parent = nullptr);

    void setCounts(const Counts& counts);
    const Counts& counts() const { return counts_; }

    // Places the copy button after the marks; it shows only while something is marked.
    void setCopyButton(QWidget* button);

    // Adds a widget at the right end, after the focused photo's name and size.
    void addTrailingWidget(QWidget* widget);

    // The texts as shown, for tests and accessibility.
    QString filesText() const;
    QString markedText() const;   // empty without marks
    QString focusedName() const;  // empty without a focus
    QString focusedSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Counts counts_;
    QHBoxLayout* row_;
    QLabel* files_;
    QLabel* marked_;
    ElidedLabel* name_;
    QLabel* size_;
    QPointer<QWidget> copyButton_;
};

}  // namespace sorvela
