#pragma once
// TAnimated: a small picture that plays the frames of a horizontal strip (the
// frames side by side, each as wide as the control) on a timer of its own.
#include <QImage>
#include <QWidget>
#include <functional>

class QTimer;

class TAnimated : public QWidget {
    Q_OBJECT
public:
    explicit TAnimated(QWidget* parent = nullptr);
    ~TAnimated() override;

    // Milliseconds between frames; a timer runs only while playing with an
    // interval above 0.
    int Interval() const { return interval_; }
    void SetInterval(int value);
    // Number of frames in the strip; below 1 is taken as 1.
    int FrameCount() const { return frameCount_; }
    void SetFrameCount(int value);
    // The frame shown, 0-based: a negative value means the last frame, others
    // are taken modulo FrameCount.
    int Frame() const { return frame_; }
    void SetFrame(int value);
    // The strip, copied; the control's height becomes its height (30 when empty).
    const QImage& BitMap() const { return strip_; }
    void SetBitMap(const QImage& strip);
    bool Play() const { return play_; }
    void SetPlay(bool value);
    bool Reverse() const { return reverse_; }
    void SetReverse(bool value) { reverse_ = value; }
    // With Loop false the picture stops on the last frame (on frame 0 in reverse).
    bool Loop() const { return loop_; }
    void SetLoop(bool value) { loop_ = value; }
    // A colour as 0x00BBGGRR whose pixels show the control's own colour; -1: none.
    int TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(int value);
    void SetWidth(int w) { setFixedWidth(w); }
    void SetHeight(int h) { setFixedHeight(h); }

    // Called with the control as sender whenever the frame changes.
    std::function<void(QObject* sender)> OnChangeFrame;

    // One timer tick: the next frame (the previous one in reverse).
    void StepFrame();
    bool HasTimer() const { return timer_ != nullptr; }
    // What the control shows now, as large as the control.
    QImage RenderFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startTimer();
    void freeTimer();

    int interval_ = 0;
    int frameCount_ = 1;
    int frame_ = 0;
    QImage strip_;
    bool play_ = false;
    bool reverse_ = false;
    bool loop_ = true;
    int transparentColor_ = -1;
    QTimer* timer_ = nullptr;
};
