// The two decorative controls: the animated picture's frame logic, timer and
// painting, and the gradient's colour bands.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include "diskspace/Animate.h"
#include "diskspace/QzGrdBck.h"

namespace {

// A strip whose frame i is filled with the colour (i * 40, 0, 0), 8 by 8 pixels.
QImage colourStrip(int frames) {
    QImage strip(8 * frames, 8, QImage::Format_RGB32);
    // Frame i covers columns 8i to 8i + 7: frame 2 starts at x 16 with red 80. The red value stays
    // within a byte up to frame 6 (240).
    for (int i = 0; i < frames; ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) strip.setPixel(i * 8 + x, y, qRgb(i * 40, 0, 0));
    return strip;
}

// The shown list holds the frames in the order they are notified; its last entry is also the frame
// the control must rest on.
struct StopCase {
    const char* name;
    bool reverse;
    int start;
    std::vector<int> shown;
};

TEST(TAnimated, WithoutLoopPlaysOnceAndRestsOnTheEndFrame) {
    // Playing forward rests on frame 4, in reverse on frame 0. The step comes before the end test,
    // so a start on the resting frame wraps and plays a whole round of five instead of stopping at
    // once.
    const StopCase cases[] = {
        {"forward from 0", false, 0, {1, 2, 3, 4}},
        {"reverse from 4", true, 4, {3, 2, 1, 0}},
        {"forward from the last frame wraps first", false, 4, {0, 1, 2, 3, 4}},
        {"reverse from 0 wraps first", true, 0, {4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAnimated a;
        a.SetFrameCount(5);
        a.SetFrame(c.start);
        a.SetLoop(false);
        a.SetReverse(c.reverse);
        a.SetInterval(100);
        a.SetPlay(true);
        ASSERT_TRUE(a.HasTimer());
        std::vector<int> shown;
        // Attached only after SetFrame, so the jump to the start frame is not recorded.
        a.OnChangeFrame = [&](QObject* sender) {
            EXPECT_EQ(sender, &a);
            shown.push_back(a.Frame());
        };
        // Steps are made by hand, so no event loop or waiting is needed. The longest case takes
        // five steps; the limit of 12 ends the loop if Play does not drop.
        for (int tick = 0; tick < 12 && a.Play(); ++tick) a.StepFrame();
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(a.Play());
        EXPECT_FALSE(a.HasTimer());
        EXPECT_EQ(a.Frame(), c.shown.back());
    }
}

TEST(TAnimated, WithLoopKeepsWrappingAndPlaying) {
    TAnimated a;
    a.SetFrameCount(3);
    a.SetInterval(50);
    a.SetPlay(true);
    std::vector<int> shown;
    a.OnChangeFrame = [&](QObject*) { shown.push_back(a.Frame()); };
    for (int i = 0; i < 7; ++i) a.StepFrame();
    // Seven steps from frame 0 pass the wrap twice, which shows that looping does not stop the
    // timer.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2, 0, 1}));
    EXPECT_TRUE(a.Play());
    EXPECT_TRUE(a.HasTimer());
}

TEST(TAnimated, FrameSetterWrapsAndSkipsUnchangedFrames) {
    struct Case {
        const char* name;
        int frameCount;
        int start;
        int set;
        int expected;
        bool notified;
    };
    // Negative values are not taken modulo: -7 gives frame 4, where a modulo would give 3. Upwards
    // the remainder counts, so 12 of 5 frames is 2, and 7 equals the current frame 2 and notifies
    // nobody.
    const Case cases[] = {
        {"-1 shows the last frame", 5, 2, -1, 4, true},
        {"any negative value shows the last frame", 5, 2, -7, 4, true},
        {"FrameCount shows frame 0", 5, 2, 5, 0, true},
        {"beyond FrameCount is taken modulo", 5, 0, 12, 2, true},
        {"the current frame changes nothing", 5, 2, 2, 2, false},
        {"a value equal to the current frame modulo FrameCount", 5, 2, 7, 2, false},
        {"FrameCount 0 is taken as 1", 0, 0, 3, 0, false},
        {"FrameCount 0 and -1", 0, 0, -1, 0, false},
        {"negative FrameCount is taken as 1", -4, 0, 9, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAnimated a;
        a.SetFrameCount(c.frameCount);
        a.SetFrame(c.start);
        int calls = 0;
        a.OnChangeFrame = [&](QObject*) { ++calls; };
        a.SetFrame(c.set);
        EXPECT_EQ(a.Frame(), c.expected);
        EXPECT_EQ(calls, c.notified ? 1 : 0);
    }
}

// With one frame, a step in either direction lands on 0 again and notifies nobody. The end test
// still applies, so the first step without loop stops the play although the frame did not change.
TEST(TAnimated, SingleFrameStepsWithoutChangeAndStopsWithoutLoop) {
    TAnimated a;
    a.SetFrameCount(0);
    EXPECT_EQ(a.FrameCount(), 1);
    a.SetInterval(10);
    a.SetPlay(true);
    int calls = 0;
    a.OnChangeFrame = [&](QObject*) { ++calls; };
    a.StepFrame();
    a.SetReverse(true);
    a.StepFrame();
    EXPECT_EQ(a.Frame(), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(a.Play());
    a.SetLoop(false);
    a.StepFrame();
    EXPECT_FALSE(a.Play());
    EXPECT_FALSE(a.HasTimer());
}

// The timer needs both Play and an interval above 0, in whichever order they are set.
TEST(TAnimated, TimerExistsOnlyWhilePlayingWithAnInterval) {
    {
        SCOPED_TRACE("Interval first, then Play");
        TAnimated a;
        a.SetInterval(260);
        EXPECT_FALSE(a.HasTimer());
        a.SetPlay(true);
        ASSERT_TRUE(a.HasTimer());
        EXPECT_EQ(a.findChild<QTimer*>()->interval(), 260);
    }
    {
        SCOPED_TRACE("Play first, then Interval");
        TAnimated a;
        a.SetPlay(true);
        EXPECT_FALSE(a.HasTimer());
        a.SetInterval(250);
        EXPECT_TRUE(a.HasTimer());
        // An interval of 0 drops the timer but leaves Play on, so the next positive interval
        // starts it again without another SetPlay.
        a.SetInterval(0);
        EXPECT_FALSE(a.HasTimer());
        EXPECT_TRUE(a.Play());
        a.SetInterval(40);
        EXPECT_TRUE(a.HasTimer());
        a.SetPlay(false);
        EXPECT_FALSE(a.HasTimer());
    }
}

TEST(TAnimated, BitMapSetsTheHeightAndKeepsItsOwnCopy) {
    TAnimated a;
    a.SetWidth(8);
    QImage strip = colourStrip(3);
    a.SetBitMap(strip);
    EXPECT_EQ(a.height(), 8);
    EXPECT_EQ(a.width(), 8);
    // Pixel (8, 0) is the first of frame 1, red 40; it must survive the repainting of the caller's
    // image.
    strip.fill(Qt::green);
    EXPECT_EQ(a.BitMap().pixel(8, 0), qRgb(40, 0, 0));
    // An empty image brings the height to 30 and leaves the width alone.
    a.SetBitMap(QImage());
    EXPECT_EQ(a.height(), 30);
    EXPECT_EQ(a.width(), 8);
}

TEST(TAnimated, PaintsTheFrameOrWhite) {
    TAnimated a;
    a.SetWidth(8);
    a.SetFrameCount(5);
    {
        SCOPED_TRACE("empty strip");
        const QImage shown = a.RenderFrame();
        EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(shown.pixel(7, 29), qRgb(255, 255, 255));
    }
    a.SetBitMap(colourStrip(5));
    // The frames have red 0, 80 and 160. Checking two opposite corners shows a strip offset by
    // even one column, since the neighbouring frame differs in colour.
    for (int frame : {0, 2, 4}) {
        SCOPED_TRACE(frame);
        a.SetFrame(frame);
        const QImage shown = a.RenderFrame();
        ASSERT_EQ(shown.size(), QSize(8, 8));
        EXPECT_EQ(shown.pixel(0, 0), qRgb(frame * 40, 0, 0));
        EXPECT_EQ(shown.pixel(7, 7), qRgb(frame * 40, 0, 0));
    }
    {
        SCOPED_TRACE("transparent colour takes the control's colour");
        QPalette p = a.palette();
        p.setColor(a.backgroundRole(), QColor(1, 2, 3));
        a.setPalette(p);
        a.SetFrame(2);
        a.SetTransparentColor(80);  // 0x00BBGGRR: red 80
        // Frame 2 is red 80 throughout and so becomes the background colour; frame 1, red 40, does
        // not match and keeps its own.
        EXPECT_EQ(a.RenderFrame().pixel(3, 3), qRgb(1, 2, 3));
        a.SetFrame(1);
        EXPECT_EQ(a.RenderFrame().pixel(3, 3), qRgb(40, 0, 0));
    }
}

// Band i starts at row i - 1 and is two rows high, so neighbours share a row and the last band,
// from 254, reaches past the bottom.
TEST(GradientBands, A255PixelControlHasTwoPixelBandsFromTheTop) {
    const auto bands = GradientBands(255);
    EXPECT_EQ(bands[0].Top, 0);
    EXPECT_EQ(bands[1].Top, 0);
    for (int i = 1; i <= 255; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bands[i].Top, i - 1);
        EXPECT_EQ(bands[i].Height, 2);
    }
}

// Below 255 rows there are more bands than rows, above it fewer. In both cases a band may start no
// later than the end of the one before, and the last must reach the bottom edge.
TEST(GradientBands, BandsCoverEveryHeightWithoutGaps) {
    for (int height : {1, 2, 100, 254, 255, 256, 300, 510, 767, 1080, 4000}) {
        SCOPED_TRACE(height);
        const auto bands = GradientBands(height);
        EXPECT_EQ(bands[0].Top, 0);
        for (int i = 1; i <= 255; ++i) {
            EXPECT_GE(bands[i].Top, bands[i - 1].Top);
            EXPECT_LE(bands[i].Top, bands[i - 1].Top + bands[i - 1].Height);
        }
        EXPECT_GE(bands[255].Top + bands[255].Height, height);
    }
}

TEST(TGradientBack, PaintsTheChosenTableTopToBottom) {
    struct Case {
        bool allBlue;
        QRgb top;
        QRgb bottom;
    };
    const Case cases[] = {
        {true, qRgb(0, 0, 254), qRgb(0, 0, 0)},
        {false, qRgb(1, 0, 254), qRgb(255, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allBlue);
        QWidget parent;
        parent.resize(40, 255);
        TGradientBack g(&parent);
        EXPECT_EQ(g.size(), parent.size());
        g.SetIsAllBlue(c.allBlue);
        QImage shown(g.size(), QImage::Format_RGB32);
        g.render(&shown);
        EXPECT_EQ(shown.pixel(0, 0), c.top);
        EXPECT_EQ(shown.pixel(39, 254), c.bottom);
        // Band 128 starts at row 127.
        EXPECT_EQ(shown.pixel(20, 127), g.BandColor(128).rgb());
    }
}

TEST(TGradientBack, FollowsItsParentsSize) {
    QWidget parent;
    parent.resize(100, 50);
    TGradientBack g(&parent);
    // Qt holds back resize events for a hidden widget, so the parent is shown before its size
    // changes.
    parent.show();
    parent.resize(300, 400);
    EXPECT_EQ(g.geometry(), QRect(0, 0, 300, 400));
}

}  // namespace
