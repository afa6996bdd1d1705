#include "platform/gauge.h"

#include <QPainter>
#include <algorithm>

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::setMinValue(int v) {
    min_ = v;
    max_ = std::max(max_, min_);
    setProgress(progress_);
    update();
}

void TGauge::setMaxValue(int v) {
    max_ = v;
    min_ = std::min(min_, max_);
    setProgress(progress_);
    update();
}

void TGauge::setProgress(int v) {
    v = std::clamp(v, min_, max_);
    if (v == progress_) return;
    progress_ = v;
    update();
}

int TGauge::PercentDone() const {
    if (max_ == min_) return 0;
    return static_cast<int>((static_cast<long long>(progress_ - min_) * 100) / (max_ - min_));
}

void TGauge::setForeColor(const QColor& c) {
    fore_ = c;
    update();
}
void TGauge::setBackColor(const QColor& c) {
    back_ = c;
    update();
}
void TGauge::setTextColor(const QColor& c) {
    text_ = c;
    update();
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, back_);
    const int filled = max_ == min_ ? 0 : static_cast<int>(static_cast<long long>(r.width()) * (progress_ - min_) / (max_ - min_));
    if (filled > 0) p.fillRect(QRect(r.left(), r.top(), filled, r.height()), fore_);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r);
    p.setPen(text_);
    p.drawText(rect(), Qt::AlignCenter, QString::number(PercentDone()) + QLatin1Char('%'));
}
