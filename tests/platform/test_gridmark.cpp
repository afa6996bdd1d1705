// The mark glyph in a marked row's mark cell.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/grid.h"

TEST(GridMark, TheGlyphIsPurpleFreeAndDrawnOnlyInMarkedMarkCells) {
    const QImage& glyph = plat::markGlyph();
    ASSERT_EQ(glyph.size(), QSize(16, 16));
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor c = glyph.pixelColor(x, y);
            // The mask strips the alpha byte, so fully transparent pixels are held to the colour
            // rule as well.
            EXPECT_NE(c.rgb() & 0xFFFFFF, 0x800080u) << x << "," << y;
            if (c.alpha() == 255) ++opaque;
            else EXPECT_EQ(c.alpha(), 0) << "no half-transparent fringe";
        }
    // Of 256 pixels, 17 to 127 must be opaque. The lower bound also keeps the comparison in
    // glyphAt from passing with nothing to compare.
    EXPECT_GT(opaque, 16);
    EXPECT_LT(opaque, 128);

    TStringGrid g;
    g.setColCount(3);
    g.setRowCount(3);
    g.setRowLine(0, plat::SharedText("A\tB\tC"));
    g.setRowLine(1, plat::SharedText("one\ttwo\tthree"));
    g.setRowLine(2, plat::SharedText("one\ttwo\tthree"));
    for (int c = 0; c < 3; ++c) g.setColWidths(c, 80);
    g.setMarkColumn(1);
    g.gridModel().setMarked(2, true);
    g.resize(300, 150);
    g.show();
    // Renders the viewport into an image, so the rows, widths and mark must be set before this
    // point.
    const QImage shot = g.viewport()->grab().toImage();

    // The glyph's pixels at (Left + 2, Top + 2) of the marked row's mark cell
    // only: not in its other cells, not in the unmarked row.
    auto glyphAt = [&](std::int64_t row, int col) {
        const QRect cell = g.visualRect(g.gridModel().index(static_cast<int>(row - 1), col));
        int same = 0, opaqueSeen = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor want = glyph.pixelColor(x, y);
                if (want.alpha() != 255) continue;
                ++opaqueSeen;
                if (shot.pixelColor(cell.left() + 2 + x, cell.top() + 2 + y).rgb() == want.rgb()) ++same;
            }
        return same == opaqueSeen;
    };
    EXPECT_TRUE(glyphAt(2, 1));
    EXPECT_FALSE(glyphAt(2, 0));
    EXPECT_FALSE(glyphAt(1, 1));
}
