/*
 * Checks that a numeric field keeps its value within the range given to setRange, whether the
 * value comes from typed text, from code or from a spinner tied to the field with setAssociate.
 */
#include <gtest/gtest.h>

#include "platform/numfield.h"

TEST(NumericField, ValuesStayInTheRange) {
    TOvcNumericField f;
    f.setRange(0, 10000);
    struct Case { const char* typed; std::int64_t value; };
    // Above the range the value is the upper limit, 99999 giving 10000; empty text counts as 0.
    for (const Case c : {Case{"250", 250}, Case{"0", 0}, Case{"10000", 10000}, Case{"99999", 10000}, Case{"", 0},
                         Case{"0007", 7}}) {
        f.setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(f.AsInteger(), c.value) << c.typed;
    }
    f.setAsInteger(-5);
    EXPECT_EQ(f.text(), "0");
    f.setAsInteger(123456);
    EXPECT_EQ(f.text(), "10000");
    EXPECT_EQ(f.maxLength(), 10);
}

TEST(NumericField, SpinnerStepsWithoutWrappingAround) {
    TOvcNumericField f;
    f.setRange(0, 3);
    TOvcSpinner s;
    s.setAssociate(&f);
    int released = 0;
    QObject::connect(&s, &TOvcSpinner::mouseUp, [&] { ++released; });
    struct Step { bool up; const char* after; };
    f.setAsInteger(2);
    // From 2: up to 3, held at 3, down to 0, held at 0.
    for (const Step st : {Step{true, "3"}, Step{true, "3"}, Step{false, "2"}, Step{false, "1"}, Step{false, "0"},
                          Step{false, "0"}}) {
        if (st.up) s.stepUp();
        else s.stepDown();
        EXPECT_EQ(f.text(), st.after);
    }
    EXPECT_EQ(released, 0) << "only a mouse release on the spinner reports one";
}
