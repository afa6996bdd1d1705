#pragma once
// A label that draws its caption with a white and a black shadow so that the
// text looks raised (positive offset) or engraved (negative offset), and that
// can act as a push button.
#include <QLabel>

enum class TLabelStyle { lsRaised, lsLowered };

class TqzLabel3D : public QLabel {
    Q_OBJECT
public:
    // Raised, offset 1, transparent, Arial 12 point blue bold.
    explicit TqzLabel3D(QWidget* parent = nullptr);

    int offset() const { return offset_; }
    void setOffset(int value);
    TLabelStyle labelStyle() const { return style_; }
    // Keeps the offset's sign in line with the style (0 stays 0).
    void setLabelStyle(TLabelStyle value);
    bool asButton() const { return asButton_; }
    void setAsButton(bool value) { asButton_ = value; }

    QString caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    void setFontColor(const QColor& color);
    QColor fontColor() const;

signals:
    // The ordinary mouse events, fired while the label does not act as a button.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool inside(int x, int y) const;
    void toggleStyle();
    int offset_ = 1;
    TLabelStyle style_ = TLabelStyle::lsRaised;
    bool asButton_ = false;
};
