/*
 * Checks the letter-by-letter title animation, the About page's text and enlarging memo, and a 3-D
 * label that can act as a button. The animation is tested first as plain TitleAnimation values,
 * where ticks change the states of two timers, then through the window, whose timer handlers are
 * called by hand so that no test waits for real time. Both compare with the same table of
 * captions. The restart tick has to come before the step ticks, because it enables them. The label
 * tests send made-up mouse events and read the style back after each one.
 */
#include <QFocusEvent>
#include <QMouseEvent>

#include "multireplace/titlecycle.h"
#include "zqwindow.h"

namespace {
// Seven steps raise r, a, v, i, n, e and x from left to right, and seven lower them in the same
// order. The resting caption comes last, not first, so reaching the last of the 14 entries means
// the title is back where it began.
const std::vector<std::string> kCycle = {"TRavinex!", "TRAvinex!", "TRAVinex!", "TRAVInex!", "TRAVINex!",
                                         "TRAVINEx!", "TRAVINEX!", "TrAVINEX!", "TraVINEX!", "TravINEX!",
                                         "TraviNEX!", "TravinEX!", "TravineX!", "Travinex!"};
using TS = TitleAnimation::TimerState;
}  // namespace

// A letter that can be raised adds two captions, one up and one down, so "A-b C" gives two. "AB!"
// has no such letter, and its cycle does not even hold the resting caption.
TEST(TitleAnimation, CycleOfTheTitle) {
    EXPECT_EQ(TitleAnimation("Travinex!").cycle(), kCycle);
    // Characters without case or already in capitals take no step.
    EXPECT_EQ(TitleAnimation("A-b C").cycle(), (std::vector<std::string>{"A-B C", "A-b C"}));
    EXPECT_TRUE(TitleAnimation("AB!").cycle().empty());
}

// A TimerState pairs an enabled flag with an interval in milliseconds. One of the two timers is on
// at each point checked: restart waits 60000 ms, its tick hands over to step, and the last step
// hands back.
TEST(TitleAnimation, TimerStatesThroughOneCycle) {
    TitleAnimation a("Travinex!");
    EXPECT_EQ(a.step, (TS{false, 200}));
    EXPECT_EQ(a.restart, (TS{true, 60000}));
    a.restartTick();
    EXPECT_EQ(a.step, (TS{true, 200}));
    EXPECT_EQ(a.restart.enabled, false);
    std::string caption = "Travinex!";
    // stepTick takes the caption now shown and returns the next, so the caption fed back in
    // carries the position in the cycle. Full capitals hold for 2000 ms, and the interval must
    // drop back to 200 on the very next step, at i = 7.
    for (std::size_t i = 0; i < kCycle.size(); ++i) {
        caption = a.stepTick(caption);
        EXPECT_EQ(caption, kCycle[i]) << i;
        const bool capitals = caption == "TRAVINEX!";
        const bool last = i + 1 == kCycle.size();
        EXPECT_EQ(a.step, (TS{!last, capitals ? 2000 : 200})) << caption;
        EXPECT_EQ(a.restart, (last ? TS{true, 60000} : TS{false, 60000})) << caption;
    }
    // A caption out of the cycle ends it like the last step.
    a.restartTick();
    EXPECT_EQ(a.stepTick("Something"), "Travinex!");
    EXPECT_EQ(a.step, (TS{false, 200}));
    EXPECT_EQ(a.restart, (TS{true, 60000}));
}

TEST(TitleAnimation, PageChanges) {
    TitleAnimation a("Travinex!");
    // The counter lives outside the animation; pageChanged moves it on and stops at 3. The first
    // three changes start a cycle after 500 ms even with false as the second argument. From then
    // on that argument decides: false stops both timers, true restarts after 1000 ms.
    std::int32_t changes = 0;
    for (int i = 1; i <= 3; ++i) {
        a.restart = {false, 60000};
        a.pageChanged(changes, false);
        EXPECT_EQ(changes, i);
        EXPECT_EQ(a.restart, (TS{true, 500}));
    }
    // Sets up a change during the 2000 ms hold on full capitals. The step timer must also lose the
    // long interval, or the next cycle would begin with a slow step.
    a.step = {true, 2000};
    a.pageChanged(changes, false);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(a.step, (TS{false, 200}));
    EXPECT_FALSE(a.restart.enabled);
    a.pageChanged(changes, true);
    EXPECT_EQ(a.restart, (TS{true, 1000}));
}

TEST_F(ZQWindowTest, TitleAnimationThroughTheWindowTimers) {
    TqzLabel3D* title = w->qzLabel3DHLP_HATravinex;
    EXPECT_EQ(title->caption(), "Travinex!");
    // Start-up's page change starts a cycle half a second later.
    EXPECT_TRUE(w->TimerHLP_HA2->isActive());
    EXPECT_EQ(w->TimerHLP_HA2->interval(), 500);
    EXPECT_FALSE(w->TimerHLP_HA1->isActive());
    // This tick leaves the caption alone and only swaps the active timer; the first change comes
    // with TimerHLP_HA1Timer.
    w->TimerHLP_HA2Timer();
    EXPECT_TRUE(w->TimerHLP_HA1->isActive());
    EXPECT_FALSE(w->TimerHLP_HA2->isActive());
    for (const std::string& want : kCycle) {
        w->TimerHLP_HA1Timer();
        EXPECT_EQ(title->caption().toStdString(), want);
        EXPECT_EQ(w->TimerHLP_HA1->interval(), want == "TRAVINEX!" ? 2000 : 200) << want;
    }
    EXPECT_FALSE(w->TimerHLP_HA1->isActive());
    EXPECT_TRUE(w->TimerHLP_HA2->isActive());
    EXPECT_EQ(w->TimerHLP_HA2->interval(), 60000);

    // During a run the ticks change nothing.
    w->TimerHLP_HA2Timer();
    // The tick taken while FRunning is set must not use up a step. Only the two ticks after the
    // run count, so the title ends at the second caption and not at the third, TRAVinex!.
    w->FRunning = true;
    w->TimerHLP_HA1Timer();
    EXPECT_EQ(title->caption(), "Travinex!");
    w->FRunning = false;
    w->TimerHLP_HA1Timer();
    w->TimerHLP_HA1Timer();
    EXPECT_EQ(title->caption(), "TRAvinex!");
}

TEST_F(ZQWindowTest, PageChangesStopAndRestartTheAnimation) {
    TqzLabel3D* title = w->qzLabel3DHLP_HATravinex;
    // Start-up has used one of the three changes that start a cycle after 500 ms, and the two menu
    // clicks use the others. The tab changes below therefore come under the later rule: stop on
    // another page, wait 1000 ms on About.
    ASSERT_EQ(w->FPageChanges, 1);
    w->MenuItemPagesProcessClick();
    w->MenuItemHelpAboutClick();
    EXPECT_EQ(w->FPageChanges, 3);
    EXPECT_EQ(w->TimerHLP_HA2->interval(), 500);
    // Mid-cycle, another help page puts the title back at once and stops.
    w->TimerHLP_HA2Timer();
    w->TimerHLP_HA1Timer();
    w->TimerHLP_HA1Timer();
    ASSERT_EQ(title->caption(), "TRAvinex!");
    w->TabSetHLP->setTabIndex(2);
    EXPECT_EQ(title->caption(), "Travinex!");
    EXPECT_FALSE(w->TimerHLP_HA1->isActive());
    EXPECT_EQ(w->TimerHLP_HA1->interval(), 200);
    EXPECT_FALSE(w->TimerHLP_HA2->isActive());
    // Back on the About page: a cycle a second later.
    w->TabSetHLP->setTabIndex(0);
    EXPECT_TRUE(w->TimerHLP_HA2->isActive());
    EXPECT_EQ(w->TimerHLP_HA2->interval(), 1000);
    // The Replacement List page gives its memo the focus.
    w->show();
    w->MenuItemPagesRLClick();
    EXPECT_EQ(w->focusWidget(), w->MemoRL);
}

TEST_F(ZQWindowTest, AboutTextHasItsTwentyThreeLines) {
    // Compared character for character, so leading tabs, blanks at line ends and the spelling all
    // count, and the spacer lines hold one blank each. A change to the text has to be made here as
    // well.
    const QStringList want = {
        "\t\tTravinex! v2.0",
        " ",
        "Searches for and replaces multiple text strings in multiple files.  Great for updating entire projects in one pass for ",
        "any programming language which uses ASCII text files to store the code. ",
        " ",
        " ",
        "TRAVINEX! USES: ",
        "     1. Rename - change object, function, procedure and variable names ",
        "     2. Find       - find only mode produces a detailed listing of all occurances found by filename, line and position ",
        "     3. Delete   - delete rather than replace specified strings ",
        "     4. Beautify - change language reserved words to all upper or lower case ",
        "     5. Component Swap - in Delphi to change a component to an enhansed descendant component.  This ",
        "\teliminates having to physically remove the ancestor, replace it with the descendant and set the ",
        "\tproperties all over again.  This is by far the greatest time saving feature of Travinex! ",
        " ",
        "Travinex! is a valuable tool for serious Delphi developers.  Even if you are not a Delphi programmer ",
        "Travinex! will pay for itself many times over, often after the first use.  Try converting a multi form generic ",
        "Delphi database project over to one using InfoPower database components.  It could take all day by hand but ",
        "by using Travinex! the whole process takes less than 15 minutes because Travinex! also searches ",
        "and replaces strings in Delphi .DFM binary files! ",
        " ",
        " ",
        "Ostrel Works ",
    };
    EXPECT_EQ(w->MemoHLP_HA->lines(), want);
    EXPECT_EQ(w->MemoHLP_HA->lineCount(), 23);
    // Filling again replaces, never appends.
    w->FillAboutText(w->MemoHLP_HA);
    EXPECT_EQ(w->MemoHLP_HA->lineCount(), 23);
    EXPECT_TRUE(w->MemoHLP_HA->isReadOnly());
    EXPECT_TRUE(w->qzLabel3DHLP_HA_QZ->caption().startsWith(QStringLiteral("Ostrel Works ") + QChar(0x2022) + " "));
}

// QRect(16, 81, 545, 86) is the memo's resting place. Enlarging fills the page and maximizes the
// window, but leaving gives back only the memo's place: the window stays maximized.
TEST_F(ZQWindowTest, AboutMemoEnlargesAndGoesBack) {
    w->show();
    EXPECT_EQ(w->MemoHLP_HA->geometry(), QRect(16, 81, 545, 86));
    w->MemoHLP_HAClick();
    EXPECT_EQ(w->MemoHLP_HA->geometry(), w->PageHLP_HA->rect());
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w->MemoHLP_HA->textCursor().position(), 0);
    w->MemoHLP_HAExit();
    EXPECT_EQ(w->MemoHLP_HA->geometry(), QRect(16, 81, 545, 86));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    w->SpeedButtonHLPClick();
    EXPECT_EQ(w->MemoHLP_HA->geometry(), w->PageHLP_HA->rect());
    // Focus events: the window losing activation is no exit; focus moving on is.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // Sent straight to the memo, so the outcome rests on the event's reason and not on whether the
    // test's window holds the real focus.
    QCoreApplication::sendEvent(w->MemoHLP_HA, &away);
    EXPECT_EQ(w->MemoHLP_HA->geometry(), w->PageHLP_HA->rect());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w->MemoHLP_HA, &out);
    EXPECT_EQ(w->MemoHLP_HA->geometry(), QRect(16, 81, 545, 86));
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(w->MemoHLP_HA, &in);
    EXPECT_EQ(w->MemoHLP_HA->geometry(), w->PageHLP_HA->rect());
    // The enlarged memo follows its page's size.
    w->resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->MemoHLP_HA->geometry(), w->PageHLP_HA->rect());
}

// --- the 3-D label ------------------------------------------------------------------------

namespace {
// Builds one mouse event from a point in the widget's own coordinates and delivers it at once, so
// the caller can check the effect on its next line. button is the one that changed, buttons those
// held afterwards: a move has NoButton, and a release no longer counts the released one.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at) {
    QMouseEvent ev(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}
}  // namespace

// A change of style turns the sign of the offset and keeps its size: 1 becomes -1 when lowered and
// 1 again when raised. It does not work the other way round, as setOffset(-3) leaves the style
// raised. An offset of 0 has no sign to turn.
TEST(qzLabel3D, StyleKeepsTheOffsetSign) {
    TqzLabel3D l;
    EXPECT_EQ(l.labelStyle(), TLabelStyle::lsRaised);
    EXPECT_EQ(l.offset(), 1);
    EXPECT_FALSE(l.asButton());
    EXPECT_EQ(l.font().family(), "Arial");
    EXPECT_EQ(l.font().pointSize(), 12);
    EXPECT_TRUE(l.font().bold());
    EXPECT_EQ(l.fontColor(), QColor(Qt::blue));
    l.setLabelStyle(TLabelStyle::lsLowered);
    EXPECT_EQ(l.offset(), -1);
    l.setLabelStyle(TLabelStyle::lsRaised);
    EXPECT_EQ(l.offset(), 1);
    l.setOffset(-3);
    EXPECT_EQ(l.labelStyle(), TLabelStyle::lsRaised);
    EXPECT_EQ(l.offset(), -3);
    l.setOffset(0);
    l.setLabelStyle(TLabelStyle::lsLowered);
    EXPECT_EQ(l.offset(), 0);
}

// The steps share one label, so each expected style depends on the rows before it and their order
// matters. With the left button held, moving out raises the label and moving back lowers it. The
// label is 100 by 30: (99, 30) still counts as inside, (100, 10) does not.
TEST(qzLabel3D, ActsAsAButton) {
    TqzLabel3D l;
    l.resize(100, 30);
    l.setAsButton(true);
    // Counts the signals an ordinary label sends for a press and a release; a button label sends
    // neither, so this stays 0.
    int ordinary = 0;
    QObject::connect(&l, &TqzLabel3D::mouseDown, [&] { ++ordinary; });
    QObject::connect(&l, &TqzLabel3D::mouseUp, [&] { ++ordinary; });
    struct Step {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        QPoint at;
        TLabelStyle want;
    } steps[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10}, TLabelStyle::lsLowered},
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {150, 10}, TLabelStyle::lsRaised},
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {99, 30}, TLabelStyle::lsLowered},  // the edges count as inside
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {100, 10}, TLabelStyle::lsRaised},
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {10, 10}, TLabelStyle::lsLowered},
        {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {10, 10}, TLabelStyle::lsRaised},
        // A right click: the press does nothing, the release inside toggles.
        {QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {10, 10}, TLabelStyle::lsRaised},
        {QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {150, 10}, TLabelStyle::lsRaised},
        {QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {10, 10}, TLabelStyle::lsLowered},
        // A release outside changes nothing.
        {QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {10, 40}, TLabelStyle::lsLowered},
    };
    for (const Step& s : steps) {
        mouse(&l, s.type, s.button, s.held, s.at);
        EXPECT_EQ(l.labelStyle(), s.want) << s.at.x() << "," << s.at.y();
        EXPECT_EQ(l.offset(), s.want == TLabelStyle::lsRaised ? 1 : -1);
    }
    EXPECT_EQ(ordinary, 0);
    // A disabled button label ignores the press.
    l.setEnabled(false);
    mouse(&l, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
    EXPECT_EQ(l.labelStyle(), TLabelStyle::lsLowered);
}

TEST(qzLabel3D, OrdinaryLabelPassesMouseEventsOn) {
    TqzLabel3D l;
    l.resize(100, 30);
    int downs = 0, ups = 0, clicks = 0;
    QObject::connect(&l, &TqzLabel3D::mouseDown, [&] { ++downs; });
    QObject::connect(&l, &TqzLabel3D::mouseUp, [&] { ++ups; });
    QObject::connect(&l, &TqzLabel3D::clicked, [&] { ++clicks; });
    mouse(&l, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 5});
    mouse(&l, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {5, 5});
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(l.labelStyle(), TLabelStyle::lsRaised);
}

// Looks for three colours rather than exact pixels: the red text and its white and black shadows.
// The limits leave room for smoothed edges, and the fill (0, 128, 0) meets none of the three
// tests.
TEST(qzLabel3D, PaintsBothShadows) {
    TqzLabel3D l;
    l.setCaption("III");
    l.setFontColor(Qt::red);
    l.resize(60, 30);
    l.setOffset(2);
    QImage img(l.size(), QImage::Format_ARGB32);
    img.fill(QColor(0, 128, 0));
    l.render(&img);
    bool white = false, black = false, red = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            white |= c.red() > 240 && c.green() > 240 && c.blue() > 240;
            black |= c.red() < 15 && c.green() < 15 && c.blue() < 15;
            red |= c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);
    EXPECT_TRUE(red);
}
