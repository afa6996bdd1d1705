#pragma once
// The About window: who makes the program and how to reach them.
#include <QColor>
#include <QDialog>
#include <QImage>

class QPushButton;
class TAnimated;
class TGradientBack;

// A picture strip of the About window: 5 frames of 32 by 32 pixels side by
// side, a disk turning a fifth of a turn per frame, its marked sector in accent.
QImage AboutPictureStrip(const QColor& accent);

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* owner = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TGradientBack* GradientBack1 = nullptr;
    TAnimated* Animated1 = nullptr;
    TAnimated* Animated2 = nullptr;
    QPushButton* OKBtn = nullptr;
};
