/*
 * Plays the frames of a picture strip inside a small widget. Each timer tick runs StepFrame, which
 * goes through SetFrame to change the index, tell the listener and ask for a repaint; paintEvent
 * then draws what RenderFrame cuts from the strip. SetPlay and SetInterval start and free the
 * timer between them, so either may be called first.
 */
#include "diskspace/Animate.h"

#include <QPainter>
#include <QTimer>

TAnimated::TAnimated(QWidget* parent) : QWidget(parent) {
    setFixedSize(30, 30);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // control, which RenderFrame's full-size image does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TAnimated::~TAnimated() { freeTimer(); }

void TAnimated::startTimer() {
    freeTimer();
    timer_ = new QTimer(this);
    timer_->setInterval(interval_);
    connect(timer_, &QTimer::timeout, this, &TAnimated::StepFrame);
    timer_->start();
}

void TAnimated::freeTimer() {
    if (!timer_) return;
    // The timer may be freed from its own tick, so it goes once the tick is over.
    timer_->stop();
    // The timer lives on until the event loop deletes it; cut off here, it can't step the picture
    // again, and startTimer may already have made its successor.
    timer_->disconnect(this);
    timer_->deleteLater();
    timer_ = nullptr;
}

void TAnimated::SetInterval(int value) {
    if (value == interval_) return;
    // An interval of 0 or less stops the ticks but leaves play_ set, so a later positive interval
    // resumes playing.
    freeTimer();
    interval_ = value;
    if (play_ && value > 0) startTimer();
}

void TAnimated::SetPlay(bool value) {
    if (value == play_) return;
    play_ = value;
    if (value) {
        if (interval_ > 0) startTimer();
    } else {
        freeTimer();
    }
}

void TAnimated::SetFrameCount(int value) { frameCount_ = value < 1 ? 1 : value; }

void TAnimated::SetFrame(int value) {
    // With 5 frames, 5 gives 0, while -1 and -3 both give 4. SetFrameCount keeps the divisor at 1
    // or more.
    const int f = value < 0 ? frameCount_ - 1 : value % frameCount_;
    if (f == frame_) return;
    frame_ = f;
    if (OnChangeFrame) OnChangeFrame(this);
    update();
}

void TAnimated::SetTransparentColor(int value) {
    if (value == transparentColor_) return;
    transparentColor_ = value;
    update();
}

void TAnimated::SetBitMap(const QImage& strip) {
    strip_ = strip.copy();
    setFixedHeight(strip_.isNull() || strip_.height() == 0 ? 30 : strip_.height());
    update();
}

void TAnimated::StepFrame() {
    if (!reverse_) {
        SetFrame(frame_ + 1);
        // Tested after the step, so the last frame is shown before playing stops: with 5 frames
        // the step from 3 to 4 is the final one.
        if (frame_ == frameCount_ - 1 && !loop_) SetPlay(false);
    } else {
        SetFrame(frame_ - 1);
        if (frame_ == 0 && !loop_) SetPlay(false);
    }
}

QImage TAnimated::RenderFrame() const {
    QImage out(width(), height(), QImage::Format_RGB32);
    if (strip_.isNull() || strip_.height() == 0) {
        out.fill(Qt::white);
        return out;
    }
    const QRect dest(0, 0, width(), height());
    // The control's width is taken as the frame width: at 32 pixels, frame 3 starts at x = 96.
    const QRect source(width() * frame_, 0, width(), height());
    QImage frameImage = strip_.copy(source).convertToFormat(QImage::Format_RGB32);
    if (transparentColor_ >= 0) {
        // Red is in the low byte, so 0x00FF0000 becomes pure blue.
        const QRgb key = qRgb(transparentColor_ & 0xFF, (transparentColor_ >> 8) & 0xFF, (transparentColor_ >> 16) & 0xFF);
        const QRgb brush = palette().color(backgroundRole()).rgb();
        for (int y = 0; y < frameImage.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(frameImage.scanLine(y));
            for (int x = 0; x < frameImage.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = brush;
        }
    }
    QPainter p(&out);
    p.drawImage(dest, frameImage);
    return out;
}

void TAnimated::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, RenderFrame());
}
