#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace sorvela {

class LibraryViewModel;

// The file-name search of the grid's toolbar. Every edit goes straight to the library,
// which filters; Escape clears the text and gives the keyboard back to the photos,
// Return only gives it back. While the field has the focus its window knows it
// (SearchFocus), so keys typed here are not taken as commands; the find command made in
// this window puts the focus here once the field is on screen.
class SearchField : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 180;

    explicit SearchField(LibraryViewModel& library, QWidget* parent = nullptr);

    QLineEdit* textField() const { return field_; }
    QToolButton* clearButton() const { return clear_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showSearchText();
    void honourFocusRequest();
    void giveFocusBack();

    LibraryViewModel& library_;
    QLineEdit* field_;
    QToolButton* clear_;
};

}  // namespace sorvela
