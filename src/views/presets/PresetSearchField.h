#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace sorvela {

// The preset panel's search box. It tells its window while it has the keyboard focus,
// so single-key commands stay off while the user types, and it refuses the first focus
// that reaches it without the pointer over it each time it is shown (a window or tab
// switch would otherwise land the keys in it): that focus goes back to the photos.
class PresetSearchField : public QWidget {
    Q_OBJECT

public:
    explicit PresetSearchField(QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    QLineEdit* lineEdit() const { return edit_; }

signals:
    void queryChanged(const QString& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void focusChanged(bool focused);

    QLineEdit* edit_;
    QToolButton* clear_;
    bool isHovered_ = false;
    bool hasDeflected_ = false;
};

}  // namespace sorvela
