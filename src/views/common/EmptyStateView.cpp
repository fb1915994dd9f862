#include "views/common/EmptyStateView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "views/common/Symbols.h"

namespace sorvela {

namespace {

constexpr int symbolSize = 48;
constexpr int descriptionWidth = 380;

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Titles and descriptions carry folder names and error texts: never guess markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

EmptyStateView::EmptyStateView(const QString& symbol, const QString& title,
                               const QString& description, QWidget* parent)
    : QWidget(parent),
      symbol_(new QLabel(this)),
      title_(plainLabel(this)),
      description_(plainLabel(this)),
      button_(new QPushButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch();
    symbol_->setAlignment(Qt::AlignCenter);
    symbol_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(symbol_);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    layout->addWidget(title_);
    description_->setForegroundRole(QPalette::PlaceholderText);
    // A wrapping label only gets the height its lines need at a width it knows.
    description_->setFixedWidth(descriptionWidth);
    layout->addWidget(description_, 0, Qt::AlignHCenter);
    button_->setFlat(true);
    button_->setAutoDefault(false);
    button_->setCursor(Qt::PointingHandCursor);
    button_->hide();
    connect(button_, &QPushButton::clicked, this, &EmptyStateView::actionTriggered);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch();
    setSymbol(symbol);
    setTitle(title);
    setDescription(description);
}

void EmptyStateView::setSymbol(const QString& symbol) {
    symbol_->setPixmap(Symbols::icon(symbol, palette().color(QPalette::PlaceholderText))
                           .pixmap(QSize(symbolSize, symbolSize)));
}

void EmptyStateView::setTitle(const QString& title) { title_->setText(title); }

void EmptyStateView::setDescription(const QString& description) {
    description_->setText(description);
    // The layout asks a wrapping label for its height at its width only sometimes; a
    // description set once the view is laid out could keep the height of a single line
    // and lose its second one. Its lines at its fixed width are what it needs.
    description_->setMinimumHeight(std::max(0, description_->heightForWidth(descriptionWidth)));
    description_->setVisible(!description.isEmpty());
}

void EmptyStateView::setAction(const QString& title) {
    button_->setText(title);
    button_->setVisible(!title.isEmpty());
}

QString EmptyStateView::title() const { return title_->text(); }

QString EmptyStateView::description() const { return description_->text(); }

}  // namespace sorvela
