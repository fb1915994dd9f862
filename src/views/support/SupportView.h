#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace sorvela {

// The support window's content: an invitation to pay the maker something, by bank
// transfer (a QR code and the account details) or through a tipping page on the web.
// Users in Vietnam see the bank transfer first, everyone else the tipping page.
class SupportView : public QWidget {
    Q_OBJECT

public:
    enum class Method { bankTransferQR, tippingPage };

    static constexpr int fixedWidth = 460;

    // `regionCode` is a two-letter territory code such as "VN"; empty when unknown.
    explicit SupportView(const QString& regionCode = currentRegion(), QWidget* parent = nullptr);

    // The user's region from the system locale; empty when it names none.
    static QString currentRegion();
    static Method initialMethod(const QString& regionCode);
    static QUrl tippingPageURL();

    Method method() const { return method_; }
    void setMethod(Method method);

    // Opens web addresses; the desktop's browser unless replaced (tests record instead).
    void setUrlOpener(std::function<void(const QUrl&)> opener);

    QAbstractButton* methodButton(Method method) const;
    QToolButton* copyButton() const { return copyButton_; }
    QAbstractButton* tippingButton() const { return tippingButton_; }
    QWidget* bankTransferContent() const { return bankTransfer_; }
    QWidget* tippingContent() const { return tipping_; }

private:
    QWidget* makeBankTransferContent();
    QWidget* makeTippingContent();
    void copyAccountNumber();

    Method method_;
    std::function<void(const QUrl&)> openUrl_;
    QAbstractButton* bankButton_ = nullptr;
    QAbstractButton* tippingPageButton_ = nullptr;
    QWidget* bankTransfer_ = nullptr;
    QWidget* tipping_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    QAbstractButton* tippingButton_ = nullptr;
};

}  // namespace sorvela
