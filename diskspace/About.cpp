/*
 * Draws a strip of disk pictures and builds the fixed-size About window that plays it twice. The
 * constructor sets centred text lines in the middle column of a grid and an animated picture in
 * each side column, both fed by AboutPictureStrip with different accents. The painter and the two
 * controls share the frame side and frame count, so the slices the controls cut match the frames
 * drawn.
 */
#include "diskspace/About.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "diskspace/Animate.h"
#include "diskspace/QzGrdBck.h"
#include "platform/application.h"

namespace {
constexpr int kFrames = 5;
constexpr int kSide = 32;
const QColor kNavy(0, 0, 128);

// The label is made without a parent; adding it to the grid hands it to the widget the grid lays
// out, which then owns it. An invalid colour leaves the palette alone, and a pointDelta of 0
// leaves the font size alone.
QLabel* addLine(QGridLayout* grid, int row, const QString& text, const QColor& color = QColor(), bool bold = false,
                int pointDelta = 0) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignHCenter);
    QFont f = label->font();
    f.setBold(bold);
    if (pointDelta) f.setPointSize(f.pointSize() + pointDelta);
    label->setFont(f);
    if (color.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    }
    grid->addWidget(label, row, 1);
    return label;
}
}  // namespace

QImage AboutPictureStrip(const QColor& accent) {
    QImage strip(kSide * kFrames, kSide, QImage::Format_RGB32);
    strip.fill(kNavy);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disk(3.5, 3.5, 25, 25);
    for (int i = 0; i < kFrames; ++i) {
        p.save();
        // Moves the origin to the frame's left edge, so the shapes below keep the same coordinates
        // in each frame: frame 3 starts at x = 96. Without the save and restore the shifts would
        // add up.
        p.translate(i * kSide, 0);
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(QColor(200, 200, 210));
        p.drawEllipse(disk);
        // The marked sector turns clockwise by a fifth of a turn per frame.
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        // drawPie counts in sixteenths of a degree, anticlockwise from three o'clock, so the
        // negative span runs clockwise. Frame 0 covers 90 down to 18 degrees, frame 1 goes on from
        // 18 to -54, and frame 4 ends at -270, which is 90 again, so the loop closes without a
        // jump.
        p.drawPie(disk.adjusted(1, 1, -1, -1), (90 - i * 72) * 16, -72 * 16);
        p.setBrush(QColor(230, 230, 240));
        p.drawEllipse(QPointF(16, 16), 5, 5);
        p.setBrush(QColor(60, 60, 60));
        p.drawEllipse(QPointF(16, 16), 2, 2);
        // The read arm.
        p.setPen(QPen(QColor(255, 255, 255), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(29, 29), QPointF(21, 12));
        p.restore();
    }
    return strip;
}

TfrmAbout::TfrmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("How to contact us"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    GradientBack1 = new TGradientBack(this);
    GradientBack1->setObjectName(QStringLiteral("GradientBack1"));
    GradientBack1->SetIsAllBlue(false);

    auto* outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(18, 18, 18, 14);
    outer->setSpacing(12);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 8, 8, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(3);

    int row = 0;
    addLine(grid, row++, QStringLiteral("TARNWICK '95"), QColor(), true, 6);
    addLine(grid, row++, QStringLiteral("Version 2.4 (32 bits)"), kNavy);
    grid->setRowMinimumHeight(row++, 8);
    addLine(grid, row++, QStringLiteral("Quorvel Corporation"), QColor(), true);
    addLine(grid, row++, QStringLiteral("1187 Tamsin Ridge Road, Suite 4"));
    addLine(grid, row++, QStringLiteral("Pellington Falls, ME 04999, U.S.A."));
    addLine(grid, row++, QStringLiteral("Telephone: (555) 014-2200"));
    addLine(grid, row++, QStringLiteral("Fax: (555) 014-2201"));
    addLine(grid, row++, QStringLiteral("Bulletin board: (555) 014-2290 (up to 28,800 bps, 8-N-1)"));
    addLine(grid, row++, QStringLiteral("E-mail: support@quorvel.example"));
    grid->setRowMinimumHeight(row++, 8);
    addLine(grid, row++, QStringLiteral("Call about our other products for DOS and Windows."), kNavy);

    // The two pictures in the panel's top corners; the left one turns forward,
    // the right one backward.
    Animated1 = new TAnimated(panel);
    Animated1->setObjectName(QStringLiteral("Animated1"));
    Animated1->SetWidth(kSide);
    Animated1->SetInterval(260);
    Animated1->SetFrameCount(kFrames);
    // Must follow SetFrameCount: SetFrame takes its value modulo the count, and with the initial
    // count of 1 it would end up at 0.
    Animated1->SetFrame(1);
    Animated1->SetBitMap(AboutPictureStrip(QColor(230, 170, 0)));
    Animated1->SetPlay(true);
    Animated1->SetReverse(false);
    grid->addWidget(Animated1, 0, 0, 3, 1, Qt::AlignLeft | Qt::AlignTop);

    Animated2 = new TAnimated(panel);
    Animated2->setObjectName(QStringLiteral("Animated2"));
    Animated2->SetWidth(kSide);
    // A full turn takes 5 * 250 = 1250 ms here against 1300 ms for the left picture, so the two
    // drift out of step.
    Animated2->SetInterval(250);
    Animated2->SetFrameCount(kFrames);
    Animated2->SetFrame(4);
    Animated2->SetBitMap(AboutPictureStrip(QColor(200, 30, 30)));
    Animated2->SetPlay(true);
    Animated2->SetReverse(true);
    grid->addWidget(Animated2, 0, 2, 3, 1, Qt::AlignRight | Qt::AlignTop);

    outer->addWidget(panel);

    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setMinimumWidth(90);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(OKBtn, 0, Qt::AlignHCenter);
    OKBtn->setFocus();
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored; the window then stays where the user put it. A show asked for by the program
    // centres it again.
    if (event->spontaneous()) return;
    centerOnScreen(*this);
    OKBtn->setFocus();
}
