/*
 * Draws a progress bar with its percentage in the middle and reports the same figures to assistive
 * technology. The setters keep the minimum, progress and maximum in order and ask for a repaint.
 * Painting and the accessible interface both read that state when called, so neither holds a copy
 * that could go stale.
 */
#include "platform/gauge.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>
#include <mutex>

namespace {
QString percentText(int percent) { return QString::number(percent) + QLatin1Char('%'); }

// The gauge paints its percentage itself: assistive technology reads it as a
// progress bar named by that text, with the position as its value.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(TGauge* g) : QAccessibleWidget(g, QAccessible::ProgressBar) {}
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast matters: with two base classes the value interface lies at its own address,
        // which a plain void pointer to this would miss.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        // A name set on the widget wins over the percentage.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return percentText(gauge()->PercentDone());
        if (t == QAccessible::Value) return percentText(gauge()->PercentDone());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return gauge()->Progress(); }
    void setCurrentValue(const QVariant&) override {}  // shown, not set
    QVariant maximumValue() const override { return gauge()->MaxValue(); }
    QVariant minimumValue() const override { return gauge()->MinValue(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    TGauge* gauge() const { return static_cast<TGauge*>(widget()); }
};

QAccessibleInterface* gaugeFactory(const QString&, QObject* object) {
    if (auto* g = qobject_cast<TGauge*>(object)) return new GaugeAccessible(g);
    // Null lets Qt go on to its other factories for objects that are not gauges.
    return nullptr;
}
}  // namespace

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(gaugeFactory); });
}

void TGauge::setMinValue(int v) {
    min_ = v;
    // The maximum is pushed up if needed, since std::clamp requires low <= high. With 0..100, a
    // minimum of 150 gives 150..150 and moves the progress to 150.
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
    // Taken before the change, to compare with afterwards. In a range of 0..1000, going from 501
    // to 509 stays at 50 and is not announced; 510 gives 51 and is.
    const int shown = PercentDone();
    progress_ = v;
    update();
    // A listener hears the text change only when the percentage shown does.
    if (PercentDone() != shown && QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, progress_);
        QAccessible::updateAccessibility(&changed);
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

int TGauge::PercentDone() const {
    // An empty range counts as 0 and avoids dividing by zero. Otherwise the fraction is cut off,
    // so 999 of 1000 shows 99 and 100 appears only at the maximum.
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
    // One pixel smaller each way, because drawRect with a one-pixel pen reaches one pixel beyond
    // the rectangle's width and height.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, back_);
    // Scaled from the progress itself, not the rounded percentage, so a wide bar moves in finer
    // steps than the text.
    const int filled = max_ == min_ ? 0 : static_cast<int>(static_cast<long long>(r.width()) * (progress_ - min_) / (max_ - min_));
    if (filled > 0) p.fillRect(QRect(r.left(), r.top(), filled, r.height()), fore_);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r);
    p.setPen(text_);
    p.drawText(rect(), Qt::AlignCenter, percentText(PercentDone()));
}
