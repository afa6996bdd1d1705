#pragma once
// A horizontal bar gauge: the filled share of its width in the fore colour on
// the back colour, with its percentage ("42%") as text in the middle.
#include <QColor>
#include <QWidget>

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    void setMinValue(int v);
    void setMaxValue(int v);
    int Progress() const { return progress_; }
    // Kept within MinValue..MaxValue.
    void setProgress(int v);
    // The whole percentage shown.
    int PercentDone() const;

    QColor ForeColor() const { return fore_; }
    QColor BackColor() const { return back_; }
    QColor TextColor() const { return text_; }
    void setForeColor(const QColor& c);
    void setBackColor(const QColor& c);
    void setTextColor(const QColor& c);

    QSize sizeHint() const override { return {100, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int min_ = 0, max_ = 100, progress_ = 0;
    QColor fore_ = Qt::black, back_ = Qt::white, text_ = Qt::black;
};
