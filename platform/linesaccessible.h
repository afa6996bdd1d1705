#pragma once
// What assistive technology reads of a widget that paints lines of text
// itself (the line memo, the file viewer): read-only multi-line text, one
// line break between lines, with its caret and selection, through Qt's
// accessible text interface.
//
// A widget offers a range of its lines; offsets (UTF-16 units, as Qt counts
// text) are computed on demand from the lengths of the lines before, with
// the offset of every 1024th line kept once counted, so a store of millions
// of lines is never copied whole: text is taken a line at a time, and one
// request gives at most kAccessibleTextLimit units.
#include <QAccessibleWidget>
#include <QRect>
#include <QString>
#include <compare>
#include <cstdint>
#include <vector>

class QWidget;

namespace plat {

// A place in the lines: a line and a position in its text (UTF-16 units).
struct LinePlace {
    std::int64_t line = 0;
    qsizetype column = 0;
    friend bool operator==(const LinePlace&, const LinePlace&) = default;
    friend auto operator<=>(const LinePlace&, const LinePlace&) = default;
};

inline constexpr int kAccessibleTextLimit = 1 << 20;

// What the widget tells. Places are within the lines offered.
class AccessibleLines {
public:
    virtual ~AccessibleLines() = default;
    // The lines offered: [accFirstLine, accLineEnd).
    virtual std::int64_t accFirstLine() const { return 0; }
    virtual std::int64_t accLineEnd() const = 0;
    virtual QString accLineText(std::int64_t line) const = 0;
    virtual qsizetype accLineLength(std::int64_t line) const { return accLineText(line).size(); }
    // Changes whenever the offered lines change other than by lines added at
    // the end (a new first line, lines gone or changed).
    virtual std::uint64_t accGeneration() const = 0;
    virtual LinePlace accCaret() const = 0;
    virtual LinePlace accAnchor() const = 0;
    virtual void accSetSelection(LinePlace anchor, LinePlace caret) = 0;
    // The character's box in the widget's coordinates.
    virtual QRect accCharRect(LinePlace p) const = 0;
    virtual LinePlace accPlaceAt(QPoint widgetPoint) const = 0;
    virtual void accScrollTo(LinePlace p) = 0;
};

// The accessible interface of such a widget (given by the factory that
// installAccessibleLines puts in).
class AccessibleLinesInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    AccessibleLinesInterface(QWidget* widget, AccessibleLines& lines);

    void* interface_cast(QAccessible::InterfaceType t) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Offsets of places and places of offsets (64-bit; the interface's ints
    // are these, held at INT_MAX).
    std::int64_t offsetOf(LinePlace p) const;
    LinePlace placeOf(std::int64_t offset) const;
    std::int64_t length() const;
    // What lines added from firstAdded on brought, from the line break
    // before them (from), as text(from, -1) gives it.
    QString addedText(std::int64_t firstAdded, std::int64_t& from) const;

private:
    void sync() const;
    // The offset of a line's first character.
    std::int64_t lineStart(std::int64_t line) const;
    // The line an offset lies on (its line break belongs to it).
    std::int64_t lineOf(std::int64_t offset) const;
    // The unit of the boundary type around an offset: [start, end).
    void unitAt(std::int64_t offset, QAccessible::TextBoundaryType type, std::int64_t& start, std::int64_t& end) const;
    QString textOf(std::int64_t start, std::int64_t end) const;

    AccessibleLines& lines_;
    mutable std::uint64_t generation_ = 0;
    mutable bool synced_ = false;
    mutable std::int64_t first_ = 0;
    // checkpoints_[k]: the offset of line first_ + k * kStride.
    mutable std::vector<std::int64_t> checkpoints_;
    // The last line whose start was counted, and the last line as length()
    // counted it (-1: none): one request asks about the same lines several
    // times, and lines added at the end ask about the end each time.
    mutable std::int64_t nearLine_ = -1, nearStart_ = 0;
    mutable std::int64_t tailLine_ = -1, tailStart_ = 0;
};

// Puts in, once, the factory that gives every AccessibleLines widget its interface.
void installAccessibleLines();

// After the caret or the selection moved: tells assistive technology, when
// one listens, where they now are.
void notifyCaretMoved(QWidget* widget);
// After lines were added at the end: tells it what came.
void notifyLinesAdded(QWidget* widget, std::int64_t firstAdded);

}  // namespace plat
