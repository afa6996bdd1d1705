/*
 * Keeps a typed number within a range and lets two arrow buttons step it. The field's text is its
 * only store of the value: AsInteger() parses and clamps it at each call, and setAsInteger()
 * writes it back clamped. The spinner goes through these two, so it needs no range check of its
 * own.
 */
#include "platform/numfield.h"

#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

TOvcNumericField::TOvcNumericField(QWidget* parent) : QLineEdit(parent) {
    // A picture of ten digits.
    setMaxLength(10);
    // The pattern also matches empty text, so the field can be cleared while typing. A minus sign
    // cannot be typed.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(QStringLiteral("0"));
}

void TOvcNumericField::setRange(std::int64_t min, std::int64_t max) {
    min_ = min;
    // A maximum below the minimum is raised to it, since std::clamp requires ordered bounds.
    max_ = std::max(min, max);
    setAsInteger(AsInteger());
}

std::int64_t TOvcNumericField::AsInteger() const {
    bool ok = false;
    const qlonglong v = text().toLongLong(&ok);
    // Empty text does not parse and counts as the minimum.
    if (!ok) return min_;
    return std::clamp<std::int64_t>(v, min_, max_);
}

void TOvcNumericField::setAsInteger(std::int64_t value) {
    setText(QString::number(std::clamp(value, min_, max_)));
}

void TOvcNumericField::focusOutEvent(QFocusEvent* event) {
    // Rewrites the text when the field is left: with a range of 5 to 20, "99" becomes "20" and an
    // empty field "5".
    setAsInteger(AsInteger());
    QLineEdit::focusOutEvent(event);
}

TOvcSpinner::TOvcSpinner(QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // Glyphs only: assistive technology reads the arrows by these names.
    up_->setAccessibleName(QStringLiteral("Up"));
    down_->setAccessibleName(QStringLiteral("Down"));
    for (QToolButton* b : {up_, down_}) {
        // A press leaves the keyboard focus where it was, so it does not make the field run its
        // focusOutEvent().
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        box->addWidget(b);
        // Qt emits released before clicked, so mouseUp comes before the field has stepped.
        connect(b, &QToolButton::released, this, &TOvcSpinner::mouseUp);
    }
    connect(up_, &QToolButton::clicked, this, [this] {
        stepUp();
        emit clicked(horizontal_ ? Button::Right : Button::Up);
    });
    connect(down_, &QToolButton::clicked, this, [this] {
        stepDown();
        emit clicked(horizontal_ ? Button::Left : Button::Down);
    });
}

void TOvcSpinner::setHorizontal(bool on) {
    horizontal_ = on;
    // The cast holds because the constructor installed a QVBoxLayout, which is a QBoxLayout.
    auto* box = static_cast<QBoxLayout*>(layout());
    // Up (a step on) is the right arrow, down the left one: left comes first.
    box->setDirection(on ? QBoxLayout::RightToLeft : QBoxLayout::TopToBottom);
    up_->setArrowType(on ? Qt::RightArrow : Qt::UpArrow);
    down_->setArrowType(on ? Qt::LeftArrow : Qt::DownArrow);
    up_->setAccessibleName(on ? QStringLiteral("Right") : QStringLiteral("Up"));
    down_->setAccessibleName(on ? QStringLiteral("Left") : QStringLiteral("Down"));
}

void TOvcSpinner::stepUp() {
    // The setter clamps the sum: at 9 in a range up to 10, a step of 3 gives 10.
    if (field_) field_->setAsInteger(field_->AsInteger() + step_);
}

void TOvcSpinner::stepDown() {
    if (field_) field_->setAsInteger(field_->AsInteger() - step_);
}
