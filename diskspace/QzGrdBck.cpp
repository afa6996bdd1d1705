/*
 * Paints a vertical colour gradient behind a window's contents and keeps it as large as the
 * window. The constructor fills both colour tables once; each paint works out the 256 bands from
 * the current height and fills them from the top down, while a filter on the parent's events
 * follows its size.
 */
#include "diskspace/QzGrdBck.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

std::array<GradientBand, 256> GradientBands(int controlHeight) {
    // The step is kept in single precision, as the band edges depend on its rounding.
    const float step = static_cast<float>(controlHeight) / 255.0f;
    const int bandHeight = static_cast<int>(step + 1.0f);
    std::array<GradientBand, 256> bands{};
    int top = 0;
    for (int i = 0; i <= 255; ++i) {
        bands[i] = {top, bandHeight};
        // Band i starts i - 1 steps down. At height 510 the step is 2: bands 0 and 1 start at 0,
        // and band 255 at 508, whose 3 pixels pass the bottom edge.
        top = static_cast<int>(static_cast<double>(i) * static_cast<double>(step));
    }
    return bands;
}

TGradientBack::TGradientBack(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i <= 255; ++i) {
        blueTable_[i] = QColor(0, 0, 255 - i);
        blendTable_[i] = QColor(i, 0, 255 - i);
    }
    // Every pixel is painted, so nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    // Puts it beneath the siblings that already exist, which it would otherwise cover.
    lower();
}

QColor TGradientBack::BandColor(int i) const { return isAllBlue_ ? blueTable_[i] : blendTable_[i]; }

bool TGradientBack::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TGradientBack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto bands = GradientBands(height());
    for (int i = 0; i <= 255; ++i) p.fillRect(QRect(0, bands[i].Top, width(), bands[i].Height), BandColor(i));
}
