/*
 * Shows lines of text in a scrolling view with a caret, a selection and copying, but no typing.
 * The lines are those of a store borrowed through showLines, if there is one, followed by the
 * memo's own; they are kept as bytes, while caret columns count UTF-16 units. A change of the
 * lines queues one pass that sets the scroll bars, and painting and hit testing then read the top
 * line from the vertical bar, which counts lines, and the left edge from the horizontal one, which
 * counts pixels. Both measure through placesOf, so a click lands where the characters are drawn.
 * The borrowed store can go away meanwhile, so the key, mouse and line-adding methods call
 * dropGoneLines before they touch positions.
 */
#include "platform/linememo.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/clipboard.h"
#include "platform/codec.h"

namespace {

constexpr int kTabColumns = 8;
constexpr int kMargin = 4;  // pixels left of the text and above the first line

// The second half of a surrogate pair takes no place of its own.
bool joinsPrevious(const QString& s, qsizetype k) {
    return k > 0 && s[k].isLowSurrogate() && s[k - 1].isHighSurrogate();
}

}  // namespace

TLineMemo::TLineMemo(QWidget* parent) : QAbstractScrollArea(parent) {
    plat::installAccessibleLines();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateMetrics();
}

// --- lines --------------------------------------------------------------------------

std::int64_t TLineMemo::lineCount() const {
    // Without its store the memo counts as empty, own lines included: their indices start after
    // the shared ones and would no longer mean the same lines.
    if (sharedGone()) return 0;
    return sharedCount_ + own_.count();
}

std::string_view TLineMemo::lineBytes(std::int64_t index) const {
    if (index < 0 || index >= lineCount()) return {};
    return index < sharedCount_ ? (*shared_)[index] : own_[index - sharedCount_];
}

QString TLineMemo::line(std::int64_t index) const { return toQ(lineBytes(index)); }

qsizetype TLineMemo::accLineLength(std::int64_t index) const {
    return utf16Length(lineBytes(index));
}

std::vector<std::string> TLineMemo::linesBytes() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(lineCount()));
    forEachLine([&out](std::string_view l) { out.emplace_back(l); });
    return out;
}

// Turns a memo whose store has gone into an ordinary empty one. The caret and anchor go back to
// the start, as they pointed into lines that no longer exist. The scroll bars are left to
// syncScrollBars, which calls this first.
void TLineMemo::dropGoneLines() {
    if (!sharedGone()) return;
    shared_ = nullptr;
    sharedCount_ = 0;
    own_.clear();
    ++generation_;
    caret_ = anchor_ = Position();
}

void TLineMemo::clear() {
    shared_ = nullptr;
    sharedCount_ = 0;
    own_.clear();
    ++generation_;
    widestSeen_ = 0;
    caret_ = anchor_ = Position();
    goalX_ = -1;
    linesChanged();
    // The ranges are corrected only in the queued pass, but each range set here starts at 0, so
    // the view can go to the top at once.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

void TLineMemo::addLineBytes(std::string_view line) {
    // Must come before the append: behind a store that has gone, the new line would stay uncounted
    // and be thrown away by the next call of dropGoneLines.
    dropGoneLines();
    own_.append(line);
    linesChanged();
    plat::notifyLinesAdded(this, lineCount() - 1);
}

void TLineMemo::addLine(const QString& line) { addLineBytes(fromQ(line)); }

void TLineMemo::setLinesBytes(const std::vector<std::string>& lines) {
    clear();
    // Goes to own_ directly, so there is no notification for each line as addLineBytes gives.
    for (const std::string& l : lines) own_.append(l);
    linesChanged();
}

// Keeps a pointer to the caller's store, not a copy, with its count and generation as they are
// now. Lines the store gains later are not shown until this is called again; lines added to the
// memo itself follow the shared ones.
void TLineMemo::showLines(const plat::LineStore& lines) {
    clear();
    shared_ = &lines;
    sharedCount_ = lines.count();
    sharedGeneration_ = lines.generation();
    linesChanged();
}

// --- geometry ---------------------------------------------------------------------------

void TLineMemo::updateMetrics() {
    // Each character advances by its own width, as measured here: no kerning
    // and no shaping between characters where the script needs none.
    textFont_ = font();
    textFont_.setKerning(false);
    textFont_.setStyleStrategy(QFont::StyleStrategy(textFont_.styleStrategy() | QFont::PreferNoShaping));
    const QFontMetricsF fm(textFont_);
    // The first 256 characters are looked up in this table without hashing; the others are
    // measured when first met and kept in otherAdvance_.
    for (int c = 0; c < 256; ++c) latin1Advance_[static_cast<std::size_t>(c)] = fm.horizontalAdvance(QChar(c));
    // These widths, like widestSeen_ below, were measured in the old font.
    otherAdvance_.clear();
    charWidth_ = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('M')));
    const QFontMetrics im(textFont_);
    lineHeight_ = std::max(1, im.lineSpacing());
    ascent_ = im.ascent();
    widestSeen_ = 0;
    linesChanged();
}

// The width of one UTF-16 unit. A surrogate pair is measured as one character and its width given
// to the first half, the second half getting 0, so the sum over the units is right. The cache is
// keyed by the full code point, so two pairs that share a first half don't mix.
qreal TLineMemo::advanceOf(const QString& s, qsizetype k) const {
    const char16_t c = s[k].unicode();
    if (c < 256) return latin1Advance_[c];
    if (joinsPrevious(s, k)) return 0;
    const bool pair = s[k].isHighSurrogate() && k + 1 < s.size() && s[k + 1].isLowSurrogate();
    const char32_t code = pair ? QChar::surrogateToUcs4(s[k], s[k + 1]) : c;
    auto it = otherAdvance_.constFind(code);
    if (it != otherAdvance_.constEnd()) return *it;
    const qreal a = QFontMetricsF(textFont_).horizontalAdvance(s.mid(k, pair ? 2 : 1));
    otherAdvance_.insert(code, a);
    return a;
}

// Fills xs with the left edge of each unit in pixels from the start of the line, plus one more
// entry for the line's end. xs therefore has s.size() + 1 entries and xs.back() is valid for an
// empty line too, where it is 0.
void TLineMemo::placesOf(const QString& s, std::vector<qreal>& xs) const {
    xs.resize(static_cast<std::size_t>(s.size()) + 1);
    const qreal tab = kTabColumns * charWidth_;
    qreal x = 0;
    for (qsizetype k = 0; k < s.size(); ++k) {
        xs[static_cast<std::size_t>(k)] = x;
        // Goes to the next tab stop, and from a stop to the one after it. With an "M" 10 pixels
        // wide the stops lie 80 apart: 75 goes to 80, and 80 to 160. The small addend makes a
        // place that rounding left a hair short of a stop count as on it.
        if (s[k] == QLatin1Char('\t')) x = (std::floor(x / tab + 1e-9) + 1) * tab;
        else x += advanceOf(s, k);
    }
    xs[static_cast<std::size_t>(s.size())] = x;
}

// Converts and measures only as much of the line's start as is needed to pass x, so that a very
// long line costs no more than the part in sight. xs belongs to the returned part, not to the
// whole line; whole tells whether the two are the same.
QString TLineMemo::reachOf(std::string_view bytes, qreal x, std::vector<qreal>& xs, bool* whole) const {
    // A character takes at most four bytes; most take at least the width of
    // an "M" less a little. The part taken is made longer until it reaches x.
    const double columns = std::max(0.0, x) / charWidth_ + 2;
    // For x at 800 and columns of 10 pixels, 82 columns make a first try of 328 bytes. The minimum
    // is taken as a double, before the cast, so a far x cannot overflow it.
    std::size_t keep = static_cast<std::size_t>(std::min<double>(static_cast<double>(bytes.size()), 4 * columns));
    while (true) {
        std::size_t cut = std::min(keep, bytes.size());
        // At the start of a character, so that none is cut in two.
        for (int back = 0; back < 3 && cut < bytes.size() && cut > 0 &&
                           (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80;
             ++back)
            --cut;
        const QString l = toQ(bytes.substr(0, cut));
        placesOf(l, xs);
        // Ends when the line is used up or its measured part lies past x; a part of narrow or
        // zero-width characters may need further rounds.
        if (cut >= bytes.size() || xs.back() > x) {
            if (whole) *whole = cut >= bytes.size();
            return l;
        }
        keep = std::max<std::size_t>(keep * 2, 64);
    }
}

// Full rows only: a height of 110 with lines of 16 gives 6, and paintEvent draws the cut seventh
// as well. At least 1, so that paging still moves in a viewport lower than a line.
int TLineMemo::rowsInSight() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

// However many lines are added before the event loop runs again, one pass is queued for them all.
// Until it runs the scroll bar ranges are out of date, so methods that set a bar to a new place
// call syncScrollBars themselves first.
void TLineMemo::linesChanged() {
    if (syncPending_) return;
    syncPending_ = true;
    QMetaObject::invokeMethod(this, [this] { syncScrollBars(); }, Qt::QueuedConnection);
}

void TLineMemo::syncScrollBars() {
    // Cleared first, so that a change made while the pass runs can queue another. After a direct
    // call a pass already queued still runs, which only repeats the work.
    syncPending_ = false;
    dropGoneLines();
    const std::int64_t count = lineCount();
    const int rows = rowsInSight();
    // The last line stops at the bottom edge: 100 lines with 30 rows in sight give tops from 0 to
    // 70.
    const std::int64_t lastTop = std::max<std::int64_t>(0, count - rows);
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, static_cast<int>(std::min<std::int64_t>(lastTop, INT_MAX)));
    v->setPageStep(rows);
    v->setSingleStep(1);
    // Wide enough for the longest line by its bytes (a character takes at
    // least one), or for the widest line painted when it came out wider.
    std::size_t longest = own_.longestLine();
    if (shared_) longest = std::max(longest, shared_->longestLine());
    // A longest line of 200 bytes at 10 pixels gives 2000 plus both margins, 2008; in a viewport
    // of 600 the bar then runs to 1408. Tabs can make a line wider than its bytes suggest, which
    // is where widestSeen_ comes in. The cap keeps the casts to int in range.
    const double width = std::min<double>(INT_MAX / 2, std::max(static_cast<double>(longest) * charWidth_, widestSeen_) +
                                                           2 * kMargin);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, static_cast<int>(std::max<double>(0, std::ceil(width) - viewport()->width())));
    h->setPageStep(viewport()->width());
    h->setSingleStep(static_cast<int>(std::ceil(charWidth_)));
    viewport()->update();
}

std::int64_t TLineMemo::topLine() const { return verticalScrollBar()->value(); }

void TLineMemo::scrollToLine(std::int64_t index) {
    // The bar cuts a value to its range, so lines added just now must be in the range before the
    // value is set.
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

// Redraws everything from the bars' values. The distances passed in are of no use for moving
// pixels, as the vertical one counts lines.
void TLineMemo::scrollContentsBy(int, int) { viewport()->update(); }

// The top left corner of a place in viewport coordinates; it lies outside the viewport when the
// place is scrolled out of sight.
QPointF TLineMemo::pointOf(Position p) const {
    std::vector<qreal> xs;
    const QString l = toQ(lineBytes(p.line));
    placesOf(l, xs);
    const qreal x = xs[static_cast<std::size_t>(std::clamp<qsizetype>(p.column, 0, l.size()))];
    return {kMargin - horizontalScrollBar()->value() + x,
            static_cast<qreal>(kMargin + (p.line - topLine()) * lineHeight_)};
}

QRect TLineMemo::accCharRect(plat::LinePlace p) const {
    p = clamp(p);
    const QString l = line(p.line);
    std::vector<qreal> xs;
    placesOf(l, xs);
    const auto k = static_cast<std::size_t>(std::clamp<qsizetype>(p.column, 0, l.size()));
    const qreal x0 = xs[k];
    // The line's end stands for its line break: a column wide.
    const qreal x1 = k < static_cast<std::size_t>(l.size()) ? xs[k + 1] : x0 + charWidth_;
    const qreal left = kMargin - horizontalScrollBar()->value() + x0;
    const QRectF r(left, kMargin + static_cast<qreal>(p.line - topLine()) * lineHeight_, x1 - x0, lineHeight_);
    // From viewport to widget coordinates; accPlaceAt takes the same offset off again.
    return r.toAlignedRect().translated(viewport()->pos());
}

plat::LinePlace TLineMemo::accPlaceAt(QPoint widgetPoint) const {
    return clamp(positionAt(widgetPoint - viewport()->pos()));
}

// Lends the place to caret_ so that ensureCaretVisible scrolls to it, then puts the caret back.
// Neither the selection nor the caret changes, so caretMoved is not called.
void TLineMemo::accScrollTo(plat::LinePlace p) {
    const Position keep = caret_;
    caret_ = clamp(p);
    ensureCaretVisible();
    caret_ = keep;
    viewport()->update();
}

// --- caret and selection -------------------------------------------------------------

TLineMemo::Position TLineMemo::clamp(Position p) const {
    const std::int64_t count = lineCount();
    if (count == 0) return {};
    if (p.line < 0) return {};
    if (p.line >= count) return {count - 1, line(count - 1).size()};
    p.column = std::clamp<qsizetype>(p.column, 0, line(p.line).size());
    return p;
}

void TLineMemo::caretMoved() {
    viewport()->update();
    plat::notifyCaretMoved(this);
}

void TLineMemo::caretToStart() {
    dropGoneLines();
    caret_ = anchor_ = Position();
    // A negative goalX_ means that no vertical move is under way; the next one takes its place
    // from the caret.
    goalX_ = -1;
    scrollToLine(0);
    horizontalScrollBar()->setValue(0);
    caretMoved();
}

// The anchor may lie after the caret: readers of the selection take the smaller and the larger of
// the two.
void TLineMemo::setSelection(Position anchor, Position caret) {
    dropGoneLines();
    anchor_ = clamp(anchor);
    caret_ = clamp(caret);
    goalX_ = -1;
    ensureCaretVisible();
    caretMoved();
}

// Does not scroll, though the caret goes to the end of the text: the view stays where the user was
// reading.
void TLineMemo::selectAll() {
    const std::int64_t count = lineCount();
    if (count == 0) return;
    anchor_ = Position();
    caret_ = {count - 1, line(count - 1).size()};
    caretMoved();
}

QString TLineMemo::selectedText() const { return toQ(selectedBytes()); }

std::string TLineMemo::selectedBytes() const {
    // With the store gone the two places point at lines that can no longer be read.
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
    std::vector<qreal> xs;
    const QString l = toQ(lineBytes(caret_.line));
    placesOf(l, xs);
    const qreal x = xs[static_cast<std::size_t>(std::min(caret_.column, l.size()))];
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width() - 2 * kMargin;
    // The range must grow before the bar is set below, or a caret far out in a line wider than
    // estimated would stay out of reach.
    if (xs.back() > widestSeen_) {
        widestSeen_ = xs.back();
        syncScrollBars();
    }
    // To the right one column of room is kept after the caret: at 900, with 592 pixels of text
    // width and columns of 10, the bar goes to 318.
    if (x < h->value()) h->setValue(static_cast<int>(std::floor(x)));
    else if (x + charWidth_ > h->value() + width) h->setValue(static_cast<int>(std::ceil(x + charWidth_ - width)));
}

// Without extend the anchor follows the caret, which empties the selection. goalX_ is left to the
// callers, since vertical moves must keep it.
void TLineMemo::moveCaret(Position to, bool extend) {
    caret_ = clamp(to);
    if (!extend) anchor_ = caret_;
    ensureCaretVisible();
    caretMoved();
}

qsizetype TLineMemo::columnAt(std::int64_t index, qreal x) const {
    std::vector<qreal> xs;
    // Measured two columns past the point, so that the character under it normally has both its
    // edges in xs.
    const QString l = reachOf(lineBytes(index), x + 2 * charWidth_, xs);
    // The nearer edge of the character under the point.
    for (qsizetype k = 0; k < l.size(); ++k) {
        if (joinsPrevious(l, k)) continue;
        qsizetype next = k + 1;
        while (next < l.size() && joinsPrevious(l, next)) ++next;
        // With two characters of 10 pixels each, 4 gives column 0, 6 gives 1 and 16 gives 2.
        // Second halves of pairs were skipped above, so the caret is not put inside a pair.
        const qreal mid = (xs[static_cast<std::size_t>(k)] + xs[static_cast<std::size_t>(next)]) / 2;
        if (x < mid) return k;
    }
    return l.size();  // kept within the line by the caller
}

TLineMemo::Position TLineMemo::positionAt(const QPoint& p) const {
    const std::int64_t count = lineCount();
    if (count == 0) return {};
    // The margin is tested apart because integer division would round a small negative distance to
    // row 0. The -1 means the line above the top one, which lets a drag past the upper edge reach
    // it.
    const std::int64_t row = p.y() < kMargin ? -1 : (p.y() - kMargin) / lineHeight_;
    const std::int64_t index = std::clamp<std::int64_t>(topLine() + row, 0, count - 1);
    const qreal x = p.x() - kMargin + horizontalScrollBar()->value();
    return {index, columnAt(index, x)};
}

// --- painting ----------------------------------------------------------------------------

void TLineMemo::paintEvent(QPaintEvent*) {
    if (sharedGone()) {
        // Painting must not change the lines; the next pass lets go of them.
        linesChanged();
        return;
    }
    QPainter p(viewport());
    p.setFont(textFont_);
    const QPalette& pal = palette();
    const std::int64_t count = lineCount();
    const int hscroll = horizontalScrollBar()->value();
    const int width = viewport()->width();
    // The part of the text in sight, in text coordinates.
    const qreal firstX = hscroll - kMargin, lastX = hscroll + width;
    const Position selFrom = std::min(caret_, anchor_), selTo = std::max(caret_, anchor_);
    const bool selecting = hasSelection();
    std::vector<qreal> xs;
    qreal widest = widestSeen_;

    const std::int64_t top = topLine();
    // One row more than the full ones, for the line cut by the bottom edge.
    for (int row = 0; row <= rowsInSight() && top + row < count; ++row) {
        const std::int64_t i = top + row;
        bool whole = false;
        const QString l = reachOf(lineBytes(i), lastX, xs, &whole);
        // Of a line measured only in part, xs.back() is not the width, so it is left out.
        if (whole) widest = std::max(widest, xs.back());
        const int y = kMargin + row * lineHeight_;
        const qreal x0 = kMargin - hscroll;

        // The selected part of the line; past its end it takes one more
        // column for the line break.
        QRectF selRect;
        if (selecting && i >= selFrom.line && i <= selTo.line) {
            // A column beyond the measured part lies right of the viewport, where its exact place
            // does not matter.
            auto xAt = [&](qsizetype k) { return k <= l.size() ? xs[static_cast<std::size_t>(k)] : lastX + charWidth_; };
            const qreal a = i == selFrom.line ? xAt(selFrom.column) : 0;
            // A selected line that is not the last runs from its text into the extra column, so an
            // empty line inside the selection is seen as selected too.
            const qreal b = i == selTo.line ? xAt(selTo.column) : xAt(l.size()) + (whole ? charWidth_ : 0);
            selRect = QRectF(x0 + a, y, b - a, lineHeight_);
            p.fillRect(selRect, pal.brush(QPalette::Highlight));
        }

        // The characters in sight, run by run between tabs.
        for (int pass = 0; pass < (selRect.isNull() ? 1 : 2); ++pass) {
            p.save();
            if (!selRect.isNull()) {
                QPainterPath rowPath, selPath;
                rowPath.addRect(QRectF(0, y, width, lineHeight_));
                selPath.addRect(selRect);
                p.setClipPath(pass == 0 ? rowPath.subtracted(selPath) : selPath);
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
                // Only the characters between the left and the right edge.
                qsizetype from = k;
                while (from < end && xs[static_cast<std::size_t>(from) + 1] <= firstX) ++from;
                while (from > k && joinsPrevious(l, from)) --from;
                if (from < end && xs[static_cast<std::size_t>(from)] <= lastX) {
                    qsizetype to = from;
                    while (to < end && xs[static_cast<std::size_t>(to)] <= lastX) ++to;
                    while (to < end && joinsPrevious(l, to)) ++to;
                    // Each run starts at its own measured place, so tabs need no drawing. Within
                    // the run the font's advances must agree with xs, which is why updateMetrics
                    // turns kerning off.
                    p.drawText(QPointF(x0 + xs[static_cast<std::size_t>(from)], y + ascent_), l.mid(from, to - from));
                }
                k = end;
            }
            p.restore();
        }

        // The caret column may lie past the measured part, out of sight; xs has no entry for it
        // then.
        if (i == caret_.line && hasFocus() && caret_.column <= l.size()) {
            const qreal cx = x0 + xs[static_cast<std::size_t>(caret_.column)];
            p.fillRect(QRectF(std::floor(cx), y, 1, lineHeight_), pal.color(QPalette::Text));
        }
    }
    if (widest > widestSeen_) {
        // The ranges are set in a queued pass, not during painting. The repaint it causes finds
        // nothing wider unless other text comes into sight, so this does not go round forever.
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
    auto verticalTo = [&](std::int64_t li) {
        if (goalX_ < 0) {
            std::vector<qreal> xs;
            placesOf(cur, xs);
            goalX_ = xs[static_cast<std::size_t>(std::min(caret_.column, cur.size()))];
        }
        const qreal goal = goalX_;
        li = std::clamp<std::int64_t>(li, 0, count - 1);
        moveCaret({li, columnAt(li, goal)}, extend);
        goalX_ = goal;
    };
    switch (event->key()) {
        case Qt::Key_Left:
            // Steps over a surrogate pair as a whole, and from a line's start to the end of the
            // line before. At the very start of the text the caret stays, but without Shift the
            // selection is still dropped by moveCaret.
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
        // May ask for a line before the first; verticalTo brings it back into the text.
        case Qt::Key_PageUp: verticalTo(caret_.line - rowsInSight()); return;
        case Qt::Key_PageDown: verticalTo(caret_.line + rowsInSight()); return;
        case Qt::Key_Home: to = ctrl ? Position() : Position{caret_.line, 0}; break;
        case Qt::Key_End:
            to = ctrl ? Position{count - 1, line(count - 1).size()} : Position{caret_.line, cur.size()};
            break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    goalX_ = -1;
    moveCaret(to, extend);
}

void TLineMemo::mousePressEvent(QMouseEvent* event) {
    dropGoneLines();
    // Other buttons leave caret and selection alone, so that the context menu can copy what is
    // selected.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    goalX_ = -1;
    moveCaret(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TLineMemo::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    dropGoneLines();
    // Dragging past the top or bottom edge scrolls a line at a time.
    QPoint at = event->position().toPoint();
    QScrollBar* v = verticalScrollBar();
    // Scrolls once for each mouse move event; there is no timer, so a mouse held still outside the
    // viewport does not scroll on.
    if (at.y() < 0) v->setValue(v->value() - 1);
    else if (at.y() >= viewport()->height()) v->setValue(v->value() + 1);
    // Back inside the viewport after the scroll, so that the place found is in the row at the edge
    // just uncovered.
    at.setY(std::clamp(at.y(), 0, viewport()->height() - 1));
    goalX_ = -1;
    moveCaret(positionAt(at), true);
}

void TLineMemo::contextMenuEvent(QContextMenuEvent* event) {
    dropGoneLines();
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TLineMemo::copy);
    // The state when the menu opens; copy checks for a selection again when it is chosen.
    copyAction->setEnabled(hasSelection());
    QAction* all = menu.addAction(tr("Select &All"), this, &TLineMemo::selectAll);
    all->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}

void TLineMemo::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caret is drawn only with the focus, so gaining or losing it needs a repaint.
    viewport()->update();
}

void TLineMemo::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
