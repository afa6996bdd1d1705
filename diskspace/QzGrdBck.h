#pragma once
// TGradientBack: a gradient painted behind a whole window, in 256 colour bands
// from the top edge to the bottom edge.
#include <QColor>
#include <QWidget>
#include <array>

// Where band i (0..255) of a gradient of the given height is filled: from Top,
// Height pixels high. Neighbouring bands overlap by up to one pixel and the last
// one reaches the bottom edge; band 1 covers band 0.
struct GradientBand {
    int Top;
    int Height;
};
std::array<GradientBand, 256> GradientBands(int controlHeight);

class TGradientBack : public QWidget {
    Q_OBJECT
public:
    // Fills the parent's client area and follows its size.
    explicit TGradientBack(QWidget* parent);

    // True: blue fading to black; false: blue blending into red. Stores the
    // value only; the next paint shows it.
    bool isAllBlue() const { return isAllBlue_; }
    void SetIsAllBlue(bool value) { isAllBlue_ = value; }

    // Colour of band i in the table the control paints with.
    QColor BandColor(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QColor, 256> blueTable_;
    std::array<QColor, 256> blendTable_;
    bool isAllBlue_ = false;
};
