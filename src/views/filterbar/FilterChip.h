#pragma once

#include <QAbstractButton>
#include <QIcon>

#include <optional>

namespace sorvela {

// A capsule-shaped toggle of the filter bar: an optional symbol, a title in semibold and a
// count in the locale's number format. A file-type chip that is off is drawn with a
// dashed accent border and struck-through texts; the marked and rating chips fill with
// the accent colour while they are active. Never takes the keyboard focus, so clicking a
// chip leaves it with the photos.
class FilterChip : public QAbstractButton {
    Q_OBJECT

public:
    enum class Look { fileType, accent };

    explicit FilterChip(Look look, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return title_; }
    // The count shown after the title; none shows no count.
    void setCount(std::optional<qint64> count);
    QString countText() const;
    void setSymbol(const QString& symbol);
    void setOn(bool on);
    bool isOn() const { return on_; }
    // Whether the texts are drawn struck through (a file type that is hidden).
    bool isStruckThrough() const { return look_ == Look::fileType && !on_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    QColor foreground() const;

    Look look_;
    QString title_;
    std::optional<qint64> count_;
    QString symbol_;
    bool on_ = true;
};

}  // namespace sorvela
