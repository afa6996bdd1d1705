/*
 * Draws a label with a relief effect and can let it act as a push button. The sign of the offset
 * carries the look: painting places a light and a dark copy of the text on opposite sides, then
 * the base label draws the real text over them. Style changes flip that sign, and in button mode
 * the mouse handlers drive the style instead of emitting signals.
 */
#include "multireplace/qzLbl3D.h"

#include <QMouseEvent>
#include <QPainter>

TqzLabel3D::TqzLabel3D(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(12);
    f.setBold(true);
    setFont(f);
    setFontColor(Qt::blue);
}

void TqzLabel3D::setOffset(int value) {
    if (value == offset_) return;
    offset_ = value;
    update();
}

void TqzLabel3D::setLabelStyle(TLabelStyle value) {
    if (value == style_) return;
    style_ = value;
    // Raised goes with a positive offset and lowered with a negative one, so a raised label with
    // offset 1 gets -1 when lowered. The size of the offset stays, and 0 has no sign to flip.
    if ((style_ == TLabelStyle::lsRaised && offset_ < 0) || (style_ == TLabelStyle::lsLowered && offset_ > 0))
        setOffset(-offset_);
    update();
}

void TqzLabel3D::setFontColor(const QColor& color) {
    QPalette p = palette();
    // WindowText is the palette role the base label paints its text with, so the relief copies,
    // which use fixed pens, are not affected.
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QColor TqzLabel3D::fontColor() const { return palette().color(QPalette::WindowText); }

void TqzLabel3D::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class paints, because a widget can
        // have only one active painter at a time.
        QPainter painter(this);
        painter.setFont(font());
        const QString text = this->text().left(255);
        int flags = Qt::TextWordWrap | Qt::TextExpandTabs;
        const Qt::Alignment a = alignment();
        // The copies follow the label's own alignment; left and top stand in when an axis has none
        // set.
        flags |= (a & Qt::AlignHorizontal_Mask) ? int(a & Qt::AlignHorizontal_Mask) : int(Qt::AlignLeft);
        flags |= (a & Qt::AlignVertical_Mask) ? int(a & Qt::AlignVertical_Mask) : int(Qt::AlignTop);
        const QRect r = contentsRect();
        // Highlight up and left, shadow down and right for a positive offset.
        painter.setPen(Qt::white);
        painter.drawText(r.translated(-offset_, -offset_), flags, text);
        painter.setPen(Qt::black);
        painter.drawText(r.translated(offset_, offset_), flags, text);
    }
    QLabel::paintEvent(event);
}

bool TqzLabel3D::inside(int x, int y) const { return x >= 0 && x < width() && y >= 0 && y <= height(); }

void TqzLabel3D::toggleStyle() {
    setLabelStyle(style_ == TLabelStyle::lsLowered ? TLabelStyle::lsRaised : TLabelStyle::lsLowered);
}

void TqzLabel3D::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (!asButton_) {
        QLabel::mousePressEvent(event);
        emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
        return;
    }
    if (event->button() == Qt::LeftButton && isEnabled()) toggleStyle();
    event->accept();
}

void TqzLabel3D::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (!asButton_) {
        QLabel::mouseMoveEvent(event);
        emit mouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
        return;
    }
    // Exactly the left button and no modifier key must be down. Dragging off the label raises it
    // and dragging back lowers it, so the look follows the pointer before the release.
    if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        const TLabelStyle want = inside(p.x(), p.y()) ? TLabelStyle::lsLowered : TLabelStyle::lsRaised;
        if (want != style_) setLabelStyle(want);
    }
    event->accept();
}

void TqzLabel3D::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (!asButton_) {
        QLabel::mouseReleaseEvent(event);
        emit mouseUp(event->button(), event->modifiers(), p.x(), p.y());
        // Listeners get mouseUp before clicked, and a release outside the label gives mouseUp
        // alone.
        if (event->button() == Qt::LeftButton && inside(p.x(), p.y())) emit clicked();
        return;
    }
    if (inside(p.x(), p.y())) toggleStyle();
    event->accept();
}
