/*
 * Builds the support panel from a set of payment details. It has a centred heading, a two-segment
 * method picker, and two content blocks: a bank transfer block with a QR code, the holder, the
 * account and a copy button, and a tipping block with one button that opens a URL. `setMethod` is
 * the single place that checks a segment, shows the matching block and resizes the widget to the
 * height it then needs. It runs at the end of construction and on each segment click. Every detail
 * row is built regardless, and its visibility comes from whether its detail is empty.
 */
#include "views/support/SupportView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "SupportDetails.h"
#include "platform/Texts.h"
#include "views/common/Symbols.h"

namespace sorvela {

namespace {

// The logical size of the QR code's area; the code is letterboxed inside it.
constexpr QSize qrFrame(340, 384);
const QColor cupBrown(0x8B, 0x5A, 0x2B);

// Shared caption style: plain text, so strings are never taken as markup; wrapped and centred; in
// the placeholder colour.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The QR code fitted into its frame with rounded corners.
QPixmap qrCodePixmap(const QImage& code, qreal devicePixelRatio) {
    // Allocates physical pixels of frame times ratio and then sets the ratio, so at ratio 2 the
    // pixmap is 680×768 pixels yet lays out as 340×384.
    QPixmap pixmap(qrFrame * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Clears to transparent, so the corners outside the rounded clip show the window behind.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Fits the code by aspect ratio: a 600×600 image becomes 340×340, and the centring below
    // places it at (0, 22) inside the 340×384 frame.
    const QSize fitted = code.size().scaled(qrFrame, Qt::KeepAspectRatio);
    const QRectF target(QPointF((qrFrame.width() - fitted.width()) / 2.0,
                                (qrFrame.height() - fitted.height()) / 2.0),
                        QSizeF(fitted));
    QPainterPath clip;
    clip.addRoundedRect(target, 12, 12);
    painter.setClipPath(clip);
    painter.drawImage(target, code);
    return pixmap;
}

}  // namespace

// Designated initializers must follow the struct's declaration order, so a new field has to be
// inserted here in the same place.
SupportView::PaymentDetails SupportView::PaymentDetails::ofBuild() {
    return {.bankTransferName = QString::fromUtf8(supportdetails::bankTransferName),
            .tippingPageName = QString::fromUtf8(supportdetails::tippingPageName),
            .accountHolder = QString::fromUtf8(supportdetails::accountHolder),
            .bankAndAccount = QString::fromUtf8(supportdetails::bankAndAccount),
            .accountNumber = QString::fromUtf8(supportdetails::accountNumber),
            .tippingButtonLabel = QString::fromUtf8(supportdetails::tippingButtonLabel),
            .tippingPageURL = QUrl(QString::fromUtf8(supportdetails::tippingPageURL)),
            .qrCode = QImage(QString::fromUtf8(supportdetails::qrCodeResource))};
}

bool SupportView::PaymentDetails::offersBankTransfer() const {
    // Any one of the QR code, the bank line or the account number is enough to offer the bank
    // transfer.
    return !qrCode.isNull() || !bankAndAccount.isEmpty() || !accountNumber.isEmpty();
}

bool SupportView::PaymentDetails::offersTippingPage() const {
    // A URL with no scheme parses as relative, so such a setting offers no tipping page.
    return tippingPageURL.isValid() && !tippingPageURL.isRelative();
}

// `method_` is initialised from `details_`, which works only because `details_` is declared first
// among the members.
SupportView::SupportView(const QString& regionCode, PaymentDetails details, QWidget* parent)
    : QWidget(parent),
      details_(std::move(details)),
      method_(initialMethod(regionCode, details_)),
      openUrl_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);

    auto* cup = new QLabel(this);
    cup->setPixmap(Symbols::icon("cup.and.saucer.fill", cupBrown).pixmap(QSize(40, 40)));
    cup->setAlignment(Qt::AlignCenter);
    layout->addWidget(cup);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    auto* title = new QLabel(Texts::localized("Enjoying Sorvela?"), this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    heading->addWidget(title);
    heading->addWidget(caption(
        Texts::localized("It's made by one person in their spare time. If it saves you time, a "
                         "coffee helps keep it going. Thank you!"),
        this));
    layout->addLayout(heading);

    // The two methods as one segmented control, when there are two; the names are shown
    // as the build gives them.
    auto* segments = new QWidget(this);
    picker_ = segments;
    segments->setAccessibleName(Texts::localized("Payment Method"));
    segments->setFixedWidth(220);
    // The picker shows only when both methods are offered. With one method, `initialMethod` has
    // already chosen it and there is nothing to switch.
    segments->setVisible(details_.offersBankTransfer() && details_.offersTippingPage());
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // The group keeps the two checkable segments exclusive; `setMethod` also sets both check
    // states directly, so programmatic changes match clicks.
    auto* group = new QButtonGroup(this);
    const auto addSegment = [&](const QString& name, Method value) {
        auto* button = new QPushButton(name, segments);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        group->addButton(button);
        segmentRow->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, value] { setMethod(value); });
        return button;
    };
    // An empty name from the details falls back to the localized default label.
    bankButton_ = addSegment(details_.bankTransferName.isEmpty()
                                 ? Texts::localized("Bank Transfer")
                                 : details_.bankTransferName,
                             Method::bankTransferQR);
    tippingPageButton_ = addSegment(details_.tippingPageName.isEmpty()
                                        ? Texts::localized("Tipping Page")
                                        : details_.tippingPageName,
                                    Method::tippingPage);
    layout->addWidget(segments, 0, Qt::AlignHCenter);

    bankTransfer_ = makeBankTransferContent();
    tipping_ = makeTippingContent();
    layout->addWidget(bankTransfer_);
    layout->addWidget(tipping_);

    setFixedWidth(fixedWidth);
    // Runs `setMethod` once with the initial method, so the segments, the visible block and the
    // fixed height are consistent before first show.
    setMethod(method_);
}

QString SupportView::currentRegion() {
    const QLocale::Territory territory = QLocale::system().territory();
    // AnyTerritory means the locale names no region, and it maps to an empty code rather than a
    // code string.
    if (territory == QLocale::AnyTerritory) {
        return {};
    }
    return QLocale::territoryToCode(territory);
}

SupportView::Method SupportView::initialMethod(const QString& regionCode,
                                               const PaymentDetails& details) {
    const bool prefersBank = regionCode == QLatin1String("VN");
    // In "VN" the bank transfer wins whenever it is offered, otherwise the tipping page. Elsewhere
    // the tipping page wins unless it is not offered. So a non-VN user with neither method offered
    // gets bankTransferQR, and a VN user without a bank transfer gets tippingPage, whether or not
    // it is offered.
    if (prefersBank ? details.offersBankTransfer() : !details.offersTippingPage()) {
        return Method::bankTransferQR;
    }
    return Method::tippingPage;
}

void SupportView::setMethod(Method method) {
    method_ = method;
    bankButton_->setChecked(method == Method::bankTransferQR);
    tippingPageButton_->setChecked(method == Method::tippingPage);
    // A block is shown only if it is both selected and offered, so a selected method with no
    // details leaves both blocks hidden.
    bankTransfer_->setVisible(method == Method::bankTransferQR && details_.offersBankTransfer());
    tipping_->setVisible(method == Method::tippingPage && details_.offersTippingPage());
    // The window takes the height of what it shows.
    layout()->activate();
    // The layout is activated first, so it accounts for the visibility just changed. The height is
    // then taken at the fixed width, because word-wrapped captions need more lines when narrower.
    setFixedHeight(layout()->totalHeightForWidth(fixedWidth));
}

void SupportView::setUrlOpener(std::function<void(const QUrl&)> opener) {
    openUrl_ = std::move(opener);
}

QAbstractButton* SupportView::methodButton(Method method) const {
    // Any value other than bankTransferQR returns the tipping segment.
    return method == Method::bankTransferQR ? bankButton_ : tippingPageButton_;
}

QWidget* SupportView::makeBankTransferContent() {
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The code and its caption, the holder, the account line and the copy button each
    // show only when the build gave what they need.
    const bool hasCode = !details_.qrCode.isNull();
    auto* code = new QLabel(content);
    if (hasCode) {
        // The pixmap is rendered at the widget's ratio at build time, and is not redone if the
        // window moves to a screen with another ratio.
        code->setPixmap(qrCodePixmap(details_.qrCode, devicePixelRatioF()));
    }
    code->setAlignment(Qt::AlignCenter);
    code->setVisible(hasCode);
    qrCode_ = code;
    column->addWidget(code);
    QLabel* scan = caption(
        Texts::localized("Scan with any Vietnamese banking app and enter any amount."), content);
    scan->setVisible(hasCode);
    column->addWidget(scan);

    auto* details = new QVBoxLayout;
    details->setSpacing(2);
    auto* holder = new QLabel(details_.accountHolder, content);
    holder->setVisible(!details_.accountHolder.isEmpty());
    accountHolder_ = holder;
    holder->setTextFormat(Qt::PlainText);
    holder->setAlignment(Qt::AlignCenter);
    QFont medium = holder->font();
    medium.setWeight(QFont::Medium);
    holder->setFont(medium);
    details->addWidget(holder);

    auto* accountRow = new QHBoxLayout;
    accountRow->setSpacing(6);
    auto* account = new QLabel(details_.bankAndAccount, content);
    account->setVisible(!details_.bankAndAccount.isEmpty());
    account_ = account;
    account->setTextFormat(Qt::PlainText);
    // Mouse selection lets the account line be copied by hand even when no account number gives a
    // copy button.
    account->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copyButton_ = new QToolButton(content);
    copyButton_->setAutoRaise(true);
    copyButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    copyButton_->setText(Texts::localized("Copy"));
    copyButton_->setIcon(Symbols::icon("doc.on.doc"));
    copyButton_->setToolTip(Texts::localized("Copy account number"));
    // The copy button depends on `accountNumber`, not on the shown `bankAndAccount`, so it can
    // appear beside a hidden account line and copies a different string from the one displayed.
    copyButton_->setVisible(!details_.accountNumber.isEmpty());
    connect(copyButton_, &QToolButton::clicked, this, &SupportView::copyAccountNumber);
    accountRow->addStretch();
    accountRow->addWidget(account);
    accountRow->addWidget(copyButton_);
    accountRow->addStretch();
    details->addLayout(accountRow);
    column->addLayout(details);
    return content;
}

QWidget* SupportView::makeTippingContent() {
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);
    QString label = details_.tippingButtonLabel;
    if (label.isEmpty()) {
        // Label fallback order: the explicit button label, then the page name, then the URL's
        // host.
        label = details_.tippingPageName.isEmpty() ? details_.tippingPageURL.host()
                                                   : details_.tippingPageName;
    }
    auto* button = new QPushButton(Symbols::icon("heart.fill"), label, content);
    button->setAutoDefault(false);
    button->setMinimumHeight(34);
    button->setStyleSheet(QStringLiteral("padding-left: 12px; padding-right: 12px;"));
    connect(button, &QPushButton::clicked, this,
            [this] { openUrl_(details_.tippingPageURL); });
    tippingButton_ = button;
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addWidget(caption(Texts::localized("Card or PayPal, no account needed."), content));
    return content;
}

void SupportView::copyAccountNumber() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared before the new text is set.
    clipboard->clear();
    clipboard->setText(details_.accountNumber);
    // Stays "Copied" for as long as this view lives.
    copyButton_->setText(Texts::localized("Copied"));
    copyButton_->setIcon(Symbols::icon("checkmark"));
}

}  // namespace sorvela
