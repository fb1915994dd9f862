#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QToolButton;

namespace sorvela {

// The support window's content: an invitation to pay the maker something, by bank
// transfer (a QR code and the account details) or through a tipping page on the web.
// Users in Vietnam see the bank transfer first, everyone else the tipping page. Only the
// payment details the build was given are shown: a method with none is not offered, and
// within the bank transfer each missing detail leaves out its row.
class SupportView : public QWidget {
    Q_OBJECT

public:
    enum class Method { bankTransferQR, tippingPage };

    // The maker's payment details; empty ones are not shown.
    struct PaymentDetails {
        QString bankTransferName;
        QString tippingPageName;
        QString accountHolder;
        QString bankAndAccount;
        QString accountNumber;  // what the copy button puts on the clipboard
        QString tippingButtonLabel;
        QUrl tippingPageURL;
        QImage qrCode;

        // The details this build was configured with (the SORVELA_SUPPORT_* settings).
        static PaymentDetails ofBuild();
        // A QR code or an account to pay into.
        bool offersBankTransfer() const;
        // An absolute address of a tipping page.
        bool offersTippingPage() const;
    };

    static constexpr int fixedWidth = 460;

    // `regionCode` is a two-letter territory code such as "VN"; empty when unknown.
    explicit SupportView(const QString& regionCode = currentRegion(),
                         PaymentDetails details = PaymentDetails::ofBuild(),
                         QWidget* parent = nullptr);

    // The user's region from the system locale; empty when it names none.
    static QString currentRegion();
    // The method shown first: the bank transfer in Vietnam, else the tipping page, of
    // those `details` offer.
    static Method initialMethod(const QString& regionCode, const PaymentDetails& details);

    Method method() const { return method_; }
    void setMethod(Method method);

    // Opens web addresses; the desktop's browser unless replaced (tests record instead).
    void setUrlOpener(std::function<void(const QUrl&)> opener);

    const PaymentDetails& details() const { return details_; }
    // The two methods' segments, shown only when both methods are offered.
    QWidget* methodPicker() const { return picker_; }
    QAbstractButton* methodButton(Method method) const;
    QWidget* qrCodeView() const { return qrCode_; }
    QWidget* accountHolderLabel() const { return accountHolder_; }
    QWidget* accountLabel() const { return account_; }
    QToolButton* copyButton() const { return copyButton_; }
    QAbstractButton* tippingButton() const { return tippingButton_; }
    QWidget* bankTransferContent() const { return bankTransfer_; }
    QWidget* tippingContent() const { return tipping_; }

private:
    QWidget* makeBankTransferContent();
    QWidget* makeTippingContent();
    void copyAccountNumber();

    PaymentDetails details_;
    Method method_;
    std::function<void(const QUrl&)> openUrl_;
    QWidget* picker_ = nullptr;
    QAbstractButton* bankButton_ = nullptr;
    QAbstractButton* tippingPageButton_ = nullptr;
    QWidget* bankTransfer_ = nullptr;
    QWidget* tipping_ = nullptr;
    QWidget* qrCode_ = nullptr;
    QWidget* accountHolder_ = nullptr;
    QWidget* account_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    QAbstractButton* tippingButton_ = nullptr;
};

}  // namespace sorvela
