#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;

namespace sorvela {

// Shows a window-modal sheet over a window for as long as a model state asks for it, and
// turns the user's dismissal (Escape, closing) into a model change. While the state may
// not be dismissed (a copy that is running), Escape and closing do nothing. When the sheet
// goes, the window is active again and the keys go back where they were before it came.
class SheetPresenter : public QObject {
    Q_OBJECT

public:
    struct Behaviour {
        std::function<bool()> isPresented;
        std::function<QDialog*(QWidget* parent)> make;
        // What dismissing the sheet does to the model.
        std::function<void()> dismiss;
        std::function<bool()> mayDismiss = [] { return true; };
    };

    SheetPresenter(QWidget* host, Behaviour behaviour);
    ~SheetPresenter() override;

    // Shows or closes the sheet to match the model; call whenever its state may have changed.
    void update();
    QDialog* sheet() const { return sheet_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sheetFinished();
    void returnFocus();

    QWidget* host_;
    Behaviour behaviour_;
    QPointer<QDialog> sheet_;
    QPointer<QWidget> focusBeforeSheet_;
};

}  // namespace sorvela
