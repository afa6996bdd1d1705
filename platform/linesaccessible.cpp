/*
 * Presents the lines of a widget to assistive technology as one long text, in which each line but
 * the last is followed by one line break. Lines and columns become character offsets and back; the
 * offsets are counted only as far as a question needs. The results are kept in checkpoints, in the
 * last place looked up and in the start of the last line, all of which sync() drops when the lines
 * they were counted from are gone. Counting is done in 64 bits and narrowed to int on the way out.
 * The free functions at the end register the factory and report changes through the interface it
 * makes.
 */
#include "platform/linesaccessible.h"

#include <QAccessible>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <mutex>

namespace plat {
namespace {

constexpr std::int64_t kStride = 1024;  // lines between two kept offsets

// Qt's text interface speaks in int, so an offset past INT_MAX is reported as INT_MAX instead of
// wrapping to a negative one.
int held(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX)); }

// A null answer leaves the object to Qt's other factories. The object is chosen by its also being
// an AccessibleLines, found by a cross cast, not by the class name passed in.
QAccessibleInterface* linesFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* lines = dynamic_cast<AccessibleLines*>(object);
    if (!lines) return nullptr;
    return new AccessibleLinesInterface(static_cast<QWidget*>(object), *lines);
}

// Gives null while no assistive technology is active, so that the notes below cost next to nothing
// then. The cast is checked because the widget may have been given an interface of another kind.
// Qt keeps the interface; callers must not delete it.
AccessibleLinesInterface* interfaceOf(QWidget* widget) {
    if (!widget || !QAccessible::isActive()) return nullptr;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? dynamic_cast<AccessibleLinesInterface*>(iface) : nullptr;
}

}  // namespace

AccessibleLinesInterface::AccessibleLinesInterface(QWidget* widget, AccessibleLines& lines)
    : QAccessibleWidget(widget, QAccessible::EditableText), lines_(lines) {}

// The cast to the text base comes before the conversion to void*: with several bases the address
// can differ, and Qt casts the void* straight back to that base.
void* AccessibleLinesInterface::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessible::State AccessibleLinesInterface::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

// --- offsets ------------------------------------------------------------------------

void AccessibleLinesInterface::sync() const {
    // Added lines leave the earlier offsets right, so a memo that only grows keeps its generation
    // and its counts. A changed first line shifts every offset and empties them too.
    const std::uint64_t g = lines_.accGeneration();
    const std::int64_t first = lines_.accFirstLine();
    if (synced_ && g == generation_ && first == first_) return;
    synced_ = true;
    generation_ = g;
    first_ = first;
    // The first line starts at offset 0, so the list is not empty after this, and back() may be
    // used on it.
    checkpoints_.assign(1, 0);
    nearLine_ = tailLine_ = -1;
}

// Start of a line, counting one more than its length for each line before it. Lines of 3, 0 and 5
// characters start at 0, 4 and 5. The line just past the last is allowed and gives 11, one more
// than the whole length.
std::int64_t AccessibleLinesInterface::lineStart(std::int64_t line) const {
    sync();
    const std::int64_t end = lines_.accLineEnd();
    line = std::clamp<std::int64_t>(line, first_, std::max(first_, end));
    const std::int64_t k = (line - first_) / kStride;
    // The kept offsets, counted on as far as this line needs.
    while (static_cast<std::int64_t>(checkpoints_.size()) <= k) {
        // Each round counts one full stride and adds one checkpoint. The clamp above keeps it to
        // lines that exist: as long as a checkpoint is lacking, from + kStride is not past the
        // line asked for.
        const std::int64_t from = first_ + (static_cast<std::int64_t>(checkpoints_.size()) - 1) * kStride;
        std::int64_t at = checkpoints_.back();
        for (std::int64_t i = from; i < from + kStride; ++i) at += lines_.accLineLength(i) + 1;
        checkpoints_.push_back(at);
    }
    std::int64_t i = first_ + k * kStride;
    std::int64_t at = checkpoints_[static_cast<std::size_t>(k)];
    // The last place looked up helps only when it lies between the checkpoint and the line, since
    // counting goes forward. Walking down line by line thus costs one line a step.
    if (nearLine_ >= i && nearLine_ <= line) {
        i = nearLine_;
        at = nearStart_;
    }
    for (; i < line; ++i) at += lines_.accLineLength(i) + 1;
    nearLine_ = line;
    nearStart_ = at;
    return at;
}

std::int64_t AccessibleLinesInterface::length() const {
    const std::int64_t end = lines_.accLineEnd();
    sync();
    if (end <= first_) return 0;
    const std::int64_t last = end - 1;
    // The start of the last line is kept apart from the last lookup, so that asking for the length
    // after each added line counts only the new lines. The last line's own length is read afresh.
    // Lines of 3, 0 and 5 give 5 + 5 = 10.
    if (tailLine_ < first_ || tailLine_ > last) {
        tailStart_ = lineStart(last);
    } else {
        for (; tailLine_ < last; ++tailLine_) tailStart_ += lines_.accLineLength(tailLine_) + 1;
    }
    tailLine_ = last;
    return tailStart_ + lines_.accLineLength(last);
}

std::int64_t AccessibleLinesInterface::lineOf(std::int64_t offset) const {
    sync();
    const std::int64_t end = lines_.accLineEnd();
    if (end <= first_) return first_;
    // Kept offsets counted on until one lies past the offset or the lines end.
    while (checkpoints_.back() <= offset) {
        const std::int64_t next = first_ + static_cast<std::int64_t>(checkpoints_.size()) * kStride;
        // Needed for the loop to end: lineStart() brings a line past the end back into range and
        // may then add no checkpoint.
        if (next >= end) break;
        lineStart(next);
    }
    // The checkpoint before the first one past the offset. They rise strictly, as even an empty
    // line counts 1 for its break, and the first is 0, so k is at least 0 here.
    const auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset);
    const auto k = static_cast<std::int64_t>(it - checkpoints_.begin()) - 1;
    std::int64_t line = first_ + k * kStride;
    std::int64_t at = checkpoints_[static_cast<std::size_t>(k)];
    // Or from the last line counted, when it lies between.
    if (nearLine_ > line && nearLine_ < end && nearStart_ <= offset) {
        line = nearLine_;
        at = nearStart_;
    }
    // Then line by line; a line's break belongs to it.
    while (line < end - 1) {
        const std::int64_t next = at + lines_.accLineLength(line) + 1;
        if (next > offset) break;
        at = next;
        ++line;
    }
    // A checkpoint can stand just past the last line when the count is a multiple of the stride
    // (2048 lines, k = 2). The kept place is left alone then, as this start is not that of the
    // line returned.
    if (line > end - 1) return end - 1;
    // Callers ask for lineStart() of this line next, and get it without counting.
    nearLine_ = line;
    nearStart_ = at;
    return line;
}

// A place before the first line gives 0 and one past the last gives the whole length. The column
// is kept within the line, so that it reaches at most the line's own break.
std::int64_t AccessibleLinesInterface::offsetOf(LinePlace p) const {
    sync();
    const std::int64_t end = lines_.accLineEnd();
    if (end <= first_) return 0;
    if (p.line < first_) return 0;
    if (p.line >= end) return length();
    return lineStart(p.line) + std::clamp<qsizetype>(p.column, 0, lines_.accLineLength(p.line));
}

LinePlace AccessibleLinesInterface::placeOf(std::int64_t offset) const {
    sync();
    const std::int64_t end = lines_.accLineEnd();
    if (end <= first_) return {first_, 0};
    offset = std::clamp<std::int64_t>(offset, 0, length());
    const std::int64_t line = lineOf(offset);
    return {line, static_cast<qsizetype>(
                      std::min<std::int64_t>(offset - lineStart(line), lines_.accLineLength(line)))};
}

// Characters from start up to, not including, end; a reversed range is empty. The limit keeps one
// question from copying a huge text. For "abc", "" and "hello", 2 to 6 gives "c", two line breaks
// and "h".
QString AccessibleLinesInterface::textOf(std::int64_t start, std::int64_t end) const {
    const std::int64_t total = length();
    start = std::clamp<std::int64_t>(start, 0, total);
    end = std::clamp<std::int64_t>(end, start, total);
    end = std::min(end, start + kAccessibleTextLimit);
    QString out;
    if (start == end) return out;
    std::int64_t line = lineOf(start);
    std::int64_t at = lineStart(line);
    const std::int64_t lastLine = lines_.accLineEnd() - 1;
    while (at < end && line <= lastLine) {
        const QString l = lines_.accLineText(line);
        const std::int64_t from = std::max(start, at) - at, to = std::min<std::int64_t>(end, at + l.size()) - at;
        if (to > from) out += l.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from));
        at += l.size();
        // Here at stands on the line's break, which is taken only if it lies in the range; the
        // last line has none.
        if (line < lastLine && at >= start && at < end) out += QLatin1Char('\n');
        ++at;
        ++line;
    }
    return out;
}

QString AccessibleLinesInterface::addedText(std::int64_t firstAdded, std::int64_t& from) const {
    const std::int64_t at = offsetOf({firstAdded, 0});
    from = at > 0 ? at - 1 : at;  // with the line break before it
    // The line break, then the lines from their own start: the line of
    // `from` is not looked for again.
    if (at > 0 && at <= INT_MAX) return (QLatin1Char('\n') + text(held(at), -1)).left(kAccessibleTextLimit);
    return text(held(from), -1);
}

// --- the text interface -------------------------------------------------------------

int AccessibleLinesInterface::characterCount() const { return held(length()); }

QString AccessibleLinesInterface::text(int startOffset, int endOffset) const {
    if (endOffset < 0) endOffset = INT_MAX;  // -1: to the end
    return textOf(startOffset, endOffset);
}

int AccessibleLinesInterface::cursorPosition() const { return held(offsetOf(lines_.accCaret())); }

// Anchor and caret go to the same place, so this also drops a selection.
void AccessibleLinesInterface::setCursorPosition(int position) {
    const LinePlace p = placeOf(position);
    lines_.accSetSelection(p, p);
}

int AccessibleLinesInterface::selectionCount() const { return lines_.accCaret() != lines_.accAnchor() ? 1 : 0; }

void AccessibleLinesInterface::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0) return;
    const std::int64_t a = offsetOf(lines_.accAnchor()), c = offsetOf(lines_.accCaret());
    *startOffset = held(std::min(a, c));
    *endOffset = held(std::max(a, c));
}

// The end offset becomes the caret, even when it lies before the start; selection() puts the two
// in order again.
void AccessibleLinesInterface::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    lines_.accSetSelection(placeOf(startOffset), placeOf(endOffset));
}

// There is at most one selection, so adding one replaces it.
void AccessibleLinesInterface::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void AccessibleLinesInterface::removeSelection(int selectionIndex) {
    if (selectionIndex != 0) return;
    const LinePlace c = lines_.accCaret();
    lines_.accSetSelection(c, c);
}

// Finds the unit around an offset as start and end, with end not included. Characters, words and
// sentences are sought within one line's text, so only that line is fetched and no such unit
// crosses a break.
void AccessibleLinesInterface::unitAt(std::int64_t offset, QAccessible::TextBoundaryType type, std::int64_t& start,
                                      std::int64_t& end) const {
    const std::int64_t total = length();
    offset = std::clamp<std::int64_t>(offset, 0, total);
    const LinePlace p = placeOf(offset);
    const std::int64_t lineBegin = lineStart(p.line);
    const bool lastLine = p.line >= lines_.accLineEnd() - 1;
    const std::int64_t lineEnd = lineBegin + lines_.accLineLength(p.line);
    switch (type) {
    case QAccessible::NoBoundary:
        start = 0;
        end = total;
        return;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        // A line with its line break.
        start = lineBegin;
        end = lastLine ? lineEnd : lineEnd + 1;
        return;
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        break;
    }
    // A break is a unit of its own for characters, words and sentences. At the very end the unit
    // is empty, start equal to end, which textAfterOffset() tests for.
    if (offset >= lineEnd) {
        // The line break, or nothing at the very end.
        start = offset;
        end = lastLine ? offset : offset + 1;
        return;
    }
    const QString l = lines_.accLineText(p.line);
    const QTextBoundaryFinder::BoundaryType bt = type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                                                 : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                                     : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(bt, l);
    // The finder moves when asked for the previous boundary, so it is set back before looking
    // forward. In "one two", the word at column 5 runs from 4 to 7; column 4 is a boundary already
    // and stays the start.
    finder.setPosition(static_cast<qsizetype>(p.column));
    qsizetype a = finder.isAtBoundary() ? p.column : finder.toPreviousBoundary();
    finder.setPosition(static_cast<qsizetype>(p.column));
    qsizetype b = finder.toNextBoundary();
    // The finder answers -1 when there is no boundary that way; the line's own ends serve then.
    if (a < 0) a = 0;
    if (b < 0) b = l.size();
    start = lineBegin + a;
    end = lineBegin + b;
}

QString AccessibleLinesInterface::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                               int* startOffset, int* endOffset) const {
    std::int64_t s = 0, e = 0;
    unitAt(offset, boundaryType, s, e);
    *startOffset = held(s);
    *endOffset = held(e);
    return textOf(s, e);
}

QString AccessibleLinesInterface::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                   int* startOffset, int* endOffset) const {
    std::int64_t s = 0, e = 0;
    unitAt(offset, boundaryType, s, e);
    if (s <= 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    unitAt(s - 1, boundaryType, s, e);
    *startOffset = held(s);
    *endOffset = held(e);
    return textOf(s, e);
}

QString AccessibleLinesInterface::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                  int* startOffset, int* endOffset) const {
    std::int64_t s = 0, e = 0;
    unitAt(offset, boundaryType, s, e);
    const std::int64_t total = length();
    // Nothing follows when the unit reaches the end of the text or is the empty one there; both
    // offsets then stand at the end.
    if (e >= total || e <= s) {
        *startOffset = *endOffset = held(total);
        return {};
    }
    unitAt(e, boundaryType, s, e);
    *startOffset = held(s);
    *endOffset = held(e);
    return textOf(s, e);
}

// Qt wants screen coordinates, while the lines answer in those of the widget.
QRect AccessibleLinesInterface::characterRect(int offset) const {
    const QRect r = lines_.accCharRect(placeOf(offset));
    return r.translated(widget()->mapToGlobal(QPoint(0, 0)));
}

// Takes a screen point, the other way round from characterRect(); -1 means that it lies outside
// the widget.
int AccessibleLinesInterface::offsetAtPoint(const QPoint& point) const {
    const QPoint local = widget()->mapFromGlobal(point);
    if (!widget()->rect().contains(local)) return -1;
    return held(offsetOf(lines_.accPlaceAt(local)));
}

void AccessibleLinesInterface::scrollToSubstring(int startIndex, int) { lines_.accScrollTo(placeOf(startIndex)); }

QString AccessibleLinesInterface::attributes(int offset, int* startOffset, int* endOffset) const {
    // One font throughout: the run is the line.
    std::int64_t s = 0, e = 0;
    unitAt(offset, QAccessible::LineBoundary, s, e);
    *startOffset = held(s);
    *endOffset = held(e);
    return {};
}

// --- the factory and the notes --------------------------------------------------------

void installAccessibleLines() {
    // May be called for every widget made, from several threads too: the factory is registered
    // once.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(linesFactory); });
}

// Sends two notes, the caret's first and then the selection's. Without a selection, selection()
// gives 0 and 0, and the second note tells of an empty one.
void notifyCaretMoved(QWidget* widget) {
    AccessibleLinesInterface* iface = interfaceOf(widget);
    if (!iface) return;
    QAccessibleTextCursorEvent moved(widget, iface->cursorPosition());
    QAccessible::updateAccessibility(&moved);
    int s = 0, e = 0;
    iface->selection(0, &s, &e);
    QAccessibleTextSelectionEvent selected(widget, s, e);
    QAccessible::updateAccessibility(&selected);
}

// To be called once the lines are in place, since their text is read back from there. The text
// sent is cut at the limit, however many lines were added.
void notifyLinesAdded(QWidget* widget, std::int64_t firstAdded) {
    AccessibleLinesInterface* iface = interfaceOf(widget);
    if (!iface) return;
    std::int64_t from = 0;
    const QString text = iface->addedText(firstAdded, from);
    QAccessibleTextInsertEvent added(widget, held(from), text);
    QAccessible::updateAccessibility(&added);
}

}  // namespace plat
