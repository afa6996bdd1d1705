#pragma once
// A numeric entry field for whole numbers within a range, and a spinner
// bound to one: two arrow buttons that change the field by a step, without
// wrapping around at the ends.
#include <QLineEdit>
#include <QWidget>
#include <cstdint>

class QToolButton;

class TOvcNumericField : public QLineEdit {
    Q_OBJECT
public:
    explicit TOvcNumericField(QWidget* parent = nullptr);

    void setRange(std::int64_t min, std::int64_t max);
    std::int64_t minimum() const { return min_; }
    std::int64_t maximum() const { return max_; }
    // The value shown, within the range (a value typed outside it counts as
    // the nearest end, and the field shows that end once it is left).
    std::int64_t AsInteger() const;
    void setAsInteger(std::int64_t value);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::int64_t min_ = 0;
    std::int64_t max_ = 9999999999;
};

class TOvcSpinner : public QWidget {
    Q_OBJECT
public:
    // The arrow pressed: up and down in the vertical form, left and right in
    // the horizontal one.
    enum class Button { Up, Down, Left, Right };

    explicit TOvcSpinner(QWidget* parent = nullptr);

    // The arrows side by side, left and right, instead of one above the other.
    void setHorizontal(bool on);
    bool horizontal() const { return horizontal_; }

    void setAssociate(TOvcNumericField* field) { field_ = field; }
    TOvcNumericField* associate() const { return field_; }
    void setStep(std::int64_t step) { step_ = step; }

    // What a press of the arrows does: the field's value changes by one step,
    // and stops at its range's ends.
    void stepUp();
    void stepDown();

signals:
    // The mouse was released on the spinner.
    void mouseUp();
    // An arrow was pressed (after the associated field, if any, stepped).
    void clicked(TOvcSpinner::Button button);

private:
    TOvcNumericField* field_ = nullptr;
    std::int64_t step_ = 1;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    bool horizontal_ = false;
};
