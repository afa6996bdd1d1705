#include "platform/linememo.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "platform/clipboard.h"
#include "platform/codec.h"

namespace {

constexpr int kTabColumns = 8;
constexpr int kMargin = 4;  // pixels left of the text and above the first line

// The second half of a surrogate pair takes no column of its own.
bool joinsPrevious(const QString& s, qsizetype k) {
    return k > 0 && s[k].isLowSurrogate() && s[k - 1].isHighSurrogate();
}

// The columns of a line: where each of its characters starts, and where the
// line ends, as cols[length].
void columnsOf(const QString& s, std::vector<int>& cols) {
    cols.resize(static_cast<std::size_t>(s.size()) + 1);
    int col = 0;
    for (qsizetype k = 0; k < s.size(); ++k) {
        cols[static_cast<std::size_t>(k)] = col;
        if (s[k] == QLatin1Char('\t')) col = (col / kTabColumns + 1) * kTabColumns;
        else if (!joinsPrevious(s, k)) ++col;
    }
    cols[static_cast<std::size_t>(s.size())] = col;
}

// The line as far as the given column can reach: a character takes a column
// or more and at most four bytes, so the bytes beyond are out of sight.
QString prefixOf(std::string_view bytes, std::int64_t columns) {
    const std::int64_t keep = std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), 4 * (columns + 1));
    return toQ(bytes.substr(0, static_cast<std::size_t>(keep)));
}

}  // namespace

TLineMemo::TLineMemo(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateMetrics();
}

// --- lines --------------------------------------------------------------------------

std::int64_t TLineMemo::lineCount() const {
    if (sharedGone()) return 0;
    return sharedCount_ + own_.count();
}

std::string_view TLineMemo::lineBytes(std::int64_t index) const {
    if (index < 0 || index >= lineCount()) return {};
    return index < sharedCount_ ? (*shared_)[index] : own_[index - sharedCount_];
}

QString TLineMemo::line(std::int64_t index) const { return toQ(lineBytes(index)); }

std::vector<std::string> TLineMemo::linesBytes() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(lineCount()));
    forEachLine([&out](std::string_view l) { out.emplace_back(l); });
    return out;
}

void TLineMemo::dropGoneLines() {
    if (!sharedGone()) return;
    shared_ = nullptr;
    sharedCount_ = 0;
    own_.clear();
    caret_ = anchor_ = Position();
}

void TLineMemo::clear() {
    shared_ = nullptr;
    sharedCount_ = 0;
    own_.clear();
    widestSeen_ = 0;
    caret_ = anchor_ = Position();
    goalColumn_ = -1;
    linesChanged();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

void TLineMemo::addLineBytes(std::string_view line) {
    dropGoneLines();
    own_.append(line);
    linesChanged();
}

void TLineMemo::addLine(const QString& line) { addLineBytes(fromQ(line)); }

void TLineMemo::setLinesBytes(const std::vector<std::string>& lines) {
    clear();
    for (const std::string& l : lines) own_.append(l);
    linesChanged();
}

void TLineMemo::showLines(const plat::LineStore& lines) {
    clear();
    shared_ = &lines;
    sharedCount_ = lines.count();
    sharedGeneration_ = lines.generation();
    linesChanged();
}

// --- geometry ---------------------------------------------------------------------------

void TLineMemo::updateMetrics() {
    const QFontMetrics fm(font());
    // Characters stand in columns of one width: a fixed-pitch font's own, or
    // for any other font that of its widest letter, so that letters do not
    // run into each other.
    charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
    lineHeight_ = std::max(1, fm.lineSpacing());
    ascent_ = fm.ascent();
    linesChanged();
}

int TLineMemo::rowsInSight() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

void TLineMemo::linesChanged() {
    if (syncPending_) return;
    syncPending_ = true;
    QMetaObject::invokeMethod(this, [this] { syncScrollBars(); }, Qt::QueuedConnection);
}

void TLineMemo::syncScrollBars() {
    syncPending_ = false;
    dropGoneLines();
    const std::int64_t count = lineCount();
    const int rows = rowsInSight();
    const std::int64_t lastTop = std::max<std::int64_t>(0, count - rows);
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, static_cast<int>(std::min<std::int64_t>(lastTop, INT_MAX)));
    v->setPageStep(rows);
    v->setSingleStep(1);
    // Wide enough for the longest line by its bytes (a character takes at
    // least one), or for the widest line painted when tabs made it wider.
    std::size_t longest = own_.longestLine();
    if (shared_) longest = std::max(longest, shared_->longestLine());
    const std::int64_t columns = static_cast<std::int64_t>(std::max(longest, widestSeen_));
    const std::int64_t width = std::min<std::int64_t>(INT_MAX / 2, columns * charWidth_ + 2 * kMargin);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, static_cast<int>(std::max<std::int64_t>(0, width - viewport()->width())));
    h->setPageStep(viewport()->width());
    h->setSingleStep(charWidth_);
    viewport()->update();
}

std::int64_t TLineMemo::topLine() const { return verticalScrollBar()->value(); }

void TLineMemo::scrollToLine(std::int64_t index) {
    syncScrollBars();
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<std::int64_t>(index, 0, INT_MAX)));
}

void TLineMemo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    syncScrollBars();
}

void TLineMemo::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateMetrics();
}

void TLineMemo::scrollContentsBy(int, int) { viewport()->update(); }

// --- caret and selection -------------------------------------------------------------

TLineMemo::Position TLineMemo::clamp(Position p) const {
    const std::int64_t count = lineCount();
    if (count == 0) return {};
    if (p.line < 0) return {};
    if (p.line >= count) return {count - 1, line(count - 1).size()};
    p.column = std::clamp<qsizetype>(p.column, 0, line(p.line).size());
    return p;
}

void TLineMemo::caretToStart() {
    dropGoneLines();
    caret_ = anchor_ = Position();
    goalColumn_ = -1;
    scrollToLine(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TLineMemo::setSelection(Position anchor, Position caret) {
    dropGoneLines();
    anchor_ = clamp(anchor);
    caret_ = clamp(caret);
    goalColumn_ = -1;
    ensureCaretVisible();
    viewport()->update();
}

void TLineMemo::selectAll() {
    const std::int64_t count = lineCount();
    if (count == 0) return;
    anchor_ = Position();
    caret_ = {count - 1, line(count - 1).size()};
    viewport()->update();
}

QString TLineMemo::selectedText() const { return toQ(selectedBytes()); }

std::string TLineMemo::selectedBytes() const {
    if (!hasSelection() || sharedGone()) return {};
    const Position from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    // Whole lines as they lie; only the ends of the selection go through the
    // codec, whose round trip keeps every byte.
    std::string bytes;
    for (std::int64_t i = from.line; i <= to.line; ++i) {
        if (i > from.line) bytes += '\n';
        if (i != from.line && i != to.line) {
            bytes.append(lineBytes(i));
            continue;
        }
        const QString l = line(i);
        const qsizetype a = i == from.line ? std::min(from.column, l.size()) : 0;
        const qsizetype b = i == to.line ? std::min(to.column, l.size()) : l.size();
        if (a == 0 && b == l.size()) bytes.append(lineBytes(i));
        else bytes += fromQ(l.mid(a, b - a));
    }
    return bytes;
}

void TLineMemo::copy() {
    if (hasSelection()) plat::setClipboardText(selectedBytes());
}

void TLineMemo::ensureCaretVisible() {
    syncScrollBars();
    QScrollBar* v = verticalScrollBar();
    const int rows = rowsInSight();
    if (caret_.line < v->value()) v->setValue(static_cast<int>(caret_.line));
    else if (caret_.line >= v->value() + rows) v->setValue(static_cast<int>(caret_.line - rows + 1));
    const QString l = prefixOf(lineBytes(caret_.line), INT_MAX / 8);
    std::vector<int> cols;
    columnsOf(l, cols);
    const int x = cols[static_cast<std::size_t>(std::min(caret_.column, l.size()))] * charWidth_;
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width() - 2 * kMargin;
    if (static_cast<std::size_t>(cols.back()) > widestSeen_) {
        widestSeen_ = static_cast<std::size_t>(cols.back());
        syncScrollBars();
    }
    if (x < h->value()) h->setValue(x);
    else if (x + charWidth_ > h->value() + width) h->setValue(x + charWidth_ - width);
}

void TLineMemo::moveCaret(Position to, bool extend) {
    caret_ = clamp(to);
    if (!extend) anchor_ = caret_;
    ensureCaretVisible();
    viewport()->update();
}

TLineMemo::Position TLineMemo::positionAt(const QPoint& p) const {
    const std::int64_t count = lineCount();
    if (count == 0) return {};
    const std::int64_t row = p.y() < kMargin ? -1 : (p.y() - kMargin) / lineHeight_;
    const std::int64_t index = std::clamp<std::int64_t>(topLine() + row, 0, count - 1);
    const int x = p.x() - kMargin + horizontalScrollBar()->value();
    const QString l = prefixOf(lineBytes(index), x / charWidth_ + 2);
    std::vector<int> cols;
    columnsOf(l, cols);
    // The nearer edge of the character under the point.
    for (qsizetype k = 0; k < l.size(); ++k) {
        if (joinsPrevious(l, k)) continue;
        qsizetype next = k + 1;
        while (next < l.size() && joinsPrevious(l, next)) ++next;
        const int mid = (cols[static_cast<std::size_t>(k)] + cols[static_cast<std::size_t>(next)]) * charWidth_ / 2;
        if (x < mid) return {index, k};
    }
    return {index, l.size()};  // kept within the line by the caller
}

// --- painting ----------------------------------------------------------------------------

void TLineMemo::paintEvent(QPaintEvent*) {
    if (sharedGone()) {
        // Painting must not change the lines; the next pass lets go of them.
        linesChanged();
        return;
    }
    QPainter p(viewport());
    const QPalette& pal = palette();
    const std::int64_t count = lineCount();
    const int hscroll = horizontalScrollBar()->value();
    const int width = viewport()->width();
    const std::int64_t firstCol = std::max(0, hscroll - kMargin) / charWidth_;
    const std::int64_t lastCol = (hscroll + width) / charWidth_ + 1;
    const Position selFrom = std::min(caret_, anchor_), selTo = std::max(caret_, anchor_);
    const bool selecting = hasSelection();
    std::vector<int> cols;
    std::size_t widest = widestSeen_;

    const std::int64_t top = topLine();
    for (int row = 0; row <= rowsInSight() && top + row < count; ++row) {
        const std::int64_t i = top + row;
        const std::string_view bytes = lineBytes(i);
        const QString l = prefixOf(bytes, lastCol);
        columnsOf(l, cols);
        const bool whole = static_cast<std::int64_t>(bytes.size()) <= 4 * (lastCol + 1);
        if (whole) widest = std::max(widest, static_cast<std::size_t>(cols.back()));
        const int y = kMargin + row * lineHeight_;
        const int x0 = kMargin - hscroll;

        // The selected part of the line, in columns; past its end it takes one
        // more column for the line break.
        int selA = -1, selB = -1;
        if (selecting && i >= selFrom.line && i <= selTo.line) {
            auto colAt = [&](qsizetype k) {
                return k <= l.size() ? cols[static_cast<std::size_t>(k)] : INT_MAX / (2 * charWidth_);
            };
            selA = i == selFrom.line ? colAt(selFrom.column) : 0;
            selB = i == selTo.line ? colAt(selTo.column) : colAt(l.size()) + (whole ? 1 : 0);
        }
        const QRect selRect = selA >= 0 ? QRect(x0 + selA * charWidth_, y, (selB - selA) * charWidth_, lineHeight_)
                                        : QRect();
        if (selA >= 0) p.fillRect(selRect, pal.brush(QPalette::Highlight));

        // The characters in sight, run by run between tabs.
        for (int pass = 0; pass < (selA >= 0 ? 2 : 1); ++pass) {
            p.save();
            if (selA >= 0) {
                const QRegion rowRegion(0, y, width, lineHeight_);
                p.setClipRegion(pass == 0 ? rowRegion.subtracted(selRect) : QRegion(selRect));
            }
            p.setPen(pal.color(pass == 0 ? QPalette::Text : QPalette::HighlightedText));
            qsizetype k = 0;
            while (k < l.size()) {
                if (l[k] == QLatin1Char('\t')) {
                    ++k;
                    continue;
                }
                qsizetype end = k;
                while (end < l.size() && l[end] != QLatin1Char('\t')) ++end;
                // Only the characters between the first and the last column in sight.
                qsizetype from = k, to = end;
                while (from < end && cols[static_cast<std::size_t>(from) + 1] <= firstCol) ++from;
                while (from > k && joinsPrevious(l, from)) --from;
                if (from < end && cols[static_cast<std::size_t>(from)] <= lastCol) {
                    to = from;
                    while (to < end && cols[static_cast<std::size_t>(to)] <= lastCol) ++to;
                    while (to < end && joinsPrevious(l, to)) ++to;
                    p.drawText(QPoint(x0 + cols[static_cast<std::size_t>(from)] * charWidth_, y + ascent_),
                               l.mid(from, to - from));
                }
                k = end;
            }
            p.restore();
        }

        if (i == caret_.line && hasFocus() && caret_.column <= l.size()) {
            const int cx = x0 + cols[static_cast<std::size_t>(caret_.column)] * charWidth_;
            p.fillRect(QRect(cx, y, 1, lineHeight_), pal.color(QPalette::Text));
        }
    }
    if (widest > widestSeen_) {
        widestSeen_ = widest;
        linesChanged();
    }
}

// --- keys and mouse ----------------------------------------------------------------------

void TLineMemo::keyPressEvent(QKeyEvent* event) {
    dropGoneLines();
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const std::int64_t count = lineCount();
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    Position to = caret_;
    const QString cur = line(caret_.line);
    auto column = [&](const QString& s, qsizetype k) {
        std::vector<int> cols;
        columnsOf(s, cols);
        return cols[static_cast<std::size_t>(std::min(k, s.size()))];
    };
    auto atColumn = [&](std::int64_t li, int col) {
        const QString s = line(li);
        std::vector<int> cols;
        columnsOf(s, cols);
        qsizetype k = 0;
        while (k < s.size() && cols[static_cast<std::size_t>(k) + 1] <= col) ++k;
        while (k < s.size() && joinsPrevious(s, k)) ++k;
        return Position{li, k};
    };
    auto verticalTo = [&](std::int64_t li) {
        if (goalColumn_ < 0) goalColumn_ = column(cur, caret_.column);
        const int goal = goalColumn_;
        moveCaret(atColumn(std::clamp<std::int64_t>(li, 0, count - 1), goal), extend);
        goalColumn_ = goal;
    };
    switch (event->key()) {
        case Qt::Key_Left:
            if (to.column > 0) {
                --to.column;
                if (joinsPrevious(cur, to.column)) --to.column;
            } else if (to.line > 0) {
                --to.line;
                to.column = line(to.line).size();
            }
            break;
        case Qt::Key_Right:
            if (to.column < cur.size()) {
                ++to.column;
                if (to.column < cur.size() && joinsPrevious(cur, to.column)) ++to.column;
            } else if (to.line + 1 < count) {
                ++to.line;
                to.column = 0;
            }
            break;
        case Qt::Key_Up: verticalTo(caret_.line - 1); return;
        case Qt::Key_Down: verticalTo(caret_.line + 1); return;
        case Qt::Key_PageUp: verticalTo(caret_.line - rowsInSight()); return;
        case Qt::Key_PageDown: verticalTo(caret_.line + rowsInSight()); return;
        case Qt::Key_Home: to = ctrl ? Position() : Position{caret_.line, 0}; break;
        case Qt::Key_End:
            to = ctrl ? Position{count - 1, line(count - 1).size()} : Position{caret_.line, cur.size()};
            break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    goalColumn_ = -1;
    moveCaret(to, extend);
}

void TLineMemo::mousePressEvent(QMouseEvent* event) {
    dropGoneLines();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    goalColumn_ = -1;
    moveCaret(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TLineMemo::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    {
        dropGoneLines();
        // Dragging past the top or bottom edge scrolls a line at a time.
        QPoint at = event->position().toPoint();
        QScrollBar* v = verticalScrollBar();
        if (at.y() < 0) v->setValue(v->value() - 1);
        else if (at.y() >= viewport()->height()) v->setValue(v->value() + 1);
        at.setY(std::clamp(at.y(), 0, viewport()->height() - 1));
        goalColumn_ = -1;
        moveCaret(positionAt(at), true);
    }
}

void TLineMemo::contextMenuEvent(QContextMenuEvent* event) {
    dropGoneLines();
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TLineMemo::copy);
    copyAction->setEnabled(hasSelection());
    QAction* all = menu.addAction(tr("Select &All"), this, &TLineMemo::selectAll);
    all->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}

void TLineMemo::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TLineMemo::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
