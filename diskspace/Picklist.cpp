/*
 * Turns mouse and key events of a list box into click and change callbacks, and draws the items in
 * the look its style asks for. The base class's delegate calls drawItem, which picks the standard
 * look, the caller's own painter, a box with an X, bold text or plain text. Tab stops are kept as
 * the typed pieces and become pixels at each drawing, so they follow the font. Mouse releases and
 * keys that moved something meet in Click, which calls Change when the current row differs from
 * the one last noted.
 */
#include "diskspace/Picklist.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "diskspace/helpers.h"
#include "platform/codec.h"
#include "platform/errors.h"

TPickList::TPickList(QWidget* parent) : TListBoxBase(parent) {
    // A key press that moves the current item or changes the selection is
    // one click notification, however many items it touched.
    connect(this, &QListWidget::currentRowChanged, this, [this] { keyMoved_ = true; });
    // With several items selectable, a key can toggle one without moving the current row, so the
    // selection is watched as well.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { keyMoved_ = true; });
}

void TPickList::setUseTabStops(bool on) {
    if (on == useTabStops_) return;
    useTabStops_ = on;
    viewport()->update();
}

void TPickList::setSelectedStyle(TSelectedStyle style) {
    if (style == selectedStyle_) return;
    selectedStyle_ = style;
    viewport()->update();
}

std::string TPickList::TabStops() const {
    std::string text;
    for (std::size_t i = 0; i < tabStops_.size(); ++i) {
        if (i) text += ';';
        text += tabStops_[i];
    }
    return text;
}

// The old stops go first, so a bad piece leaves neither them nor the pieces after it.
void TPickList::setTabStops(const std::string& text) {
    tabStops_.clear();
    if (text.empty()) return;
    auto take = [this](const std::string& piece) {
        std::int32_t value = 0;
        if (!TryStrToInt(piece, value)) throw EConvertError(piece + " is an invalid tab stop");
        tabStops_.push_back(piece);
    };
    std::string piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A ";" ends a piece, but as the first character it belongs to it.
        if (text[i] == ';' && i > 0) {
            take(piece);
            piece.clear();
        } else {
            piece += text[i];
        }
    }
    // The last piece has no ";" behind it: of "16;32" the loop takes "16" and this call takes
    // "32".
    take(piece);
    viewport()->update();
}

std::vector<int> TPickList::tabStopPixels() const {
    const int avg = averageCharWidth();
    std::vector<int> pixels;
    pixels.reserve(tabStops_.size());
    // With an average width of 6 pixels, "16;32" gives the stops 96 and 192.
    for (const std::string& s : tabStops_) pixels.push_back(StrToIntOrZero(s) * avg);
    return pixels;
}

// --- notifications -----------------------------------------------------------

void TPickList::Change() {
    // Noted before the callback, so a handler that leads to another click compares with this row
    // and not with the one before.
    lastIndex_ = ItemIndex();
    if (OnChange) OnChange();
}

// The current row is read after OnClick has run, so a row moved by that handler is reported by
// Change too.
void TPickList::Click() {
    if (OnClick) OnClick();
    if (ItemIndex() != lastIndex_) Change();
}

void TPickList::mousePressEvent(QMouseEvent* event) {
    // What counts is where the button went down: the release is reported even when the pointer has
    // left the item by then.
    pressedOnItem_ = indexAt(event->position().toPoint()).isValid();
    TListBoxBase::mousePressEvent(event);
}

void TPickList::mouseReleaseEvent(QMouseEvent* event) {
    // The base does its part first, so the handlers see the selection as the release leaves it.
    TListBoxBase::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressedOnItem_) {
        pressedOnItem_ = false;
        Click();
    }
}

void TPickList::keyPressEvent(QKeyEvent* event) {
    // The mouse and calls from code set this flag too; clearing it here leaves just what this key
    // does.
    keyMoved_ = false;
    TListBoxBase::keyPressEvent(event);
    if (keyMoved_) Click();
    keyMoved_ = false;
}

// --- drawing -----------------------------------------------------------------

void TPickList::drawText(QPainter& painter, int x, const QRect& rect, int index) const {
    std::string text = Items(index);
    if (!useTabStops_) std::replace(text.begin(), text.end(), '\t', ' ');
    // The origin is 0 and not x, so the stops lie at the same pixels whether the text starts
    // behind a check box or at the left edge.
    DrawTabbedText(painter, x, rect.top(), ItemHeight(), text, 0, tabStopPixels(), averageCharWidth());
}

void TPickList::drawCheckboxItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const {
    const int L = rect.left(), T = rect.top(), H = ItemHeight();
    // The box: H - 2 pixels square from (L + 2, T + 1), its right and bottom
    // edges excluded.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(palette().color(QPalette::Base));
    // drawRect with a one-pixel pen covers one pixel more than the size given: with H = 16 the
    // size 13 covers 14 pixels.
    painter.drawRect(L + 2, T + 1, H - 3, H - 3);
    if (state & QStyle::State_Selected) {
        // The X from corner to corner, each line's end point excluded.
        painter.drawLine(L + 2, T + 1, L + H - 1, T + H - 2);
        painter.drawLine(L + H - 1, T + 1, L + 2, T + H - 2);
    }
    drawText(painter, L + H + 4, rect, index);
}

void TPickList::drawBoldItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const {
    QFont f = painter.font();
    // The stops still come from the list box's own font, so they stay where they are when an item
    // turns bold.
    f.setBold(state & QStyle::State_Selected);
    painter.setFont(f);
    drawText(painter, rect.left() + 2, rect, index);
}

void TPickList::drawItem(QPainter& painter, int index, const QRect& rect, QStyle::State state) const {
    if (selectedStyle_ == psStandard) {
        // The system's look, with its own tab stops when tabs are used.
        drawStandardItem(painter, index, rect, state, {}, useTabStops_);
        return;
    }
    // Without a handler this style goes on to the switch below and its default. With one, the
    // focus frame is added over whatever the handler drew.
    if (selectedStyle_ == psOwnerDraw && OnDrawItem) {
        OnDrawItem(painter, index, rect, state);
        drawFocus(painter, rect, state);
        return;
    }
    // The selection shows only by the X or the bold text: every item in the
    // control's own colours.
    painter.fillRect(rect, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    switch (selectedStyle_) {
    case psCheckbox: drawCheckboxItem(painter, index, rect, state); break;
    case psBoldText: drawBoldItem(painter, index, rect, state); break;
    default: painter.drawText(QRect(rect.left() + 2, rect.top(), rect.width() - 2, rect.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, toQ(Items(index)));
    }
    drawFocus(painter, rect, state);
}
