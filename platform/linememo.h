#pragma once
// A read-only memo for very many lines: it paints only the lines in sight, so
// that ten million lines show as fast as ten. Lines are bytes (shown through
// the codec) kept in a LineStore of its own, or lying in a store elsewhere that
// it shows where it lies (a run's results list), followed by lines of its own.
// Counting follows TMemo: an empty memo has no line. It has a caret and a
// selection (mouse, keys, Select All), copies to the clipboard, scrolls both
// ways and never wraps; Tab moves the focus on. Tab characters stand at every
// eighth column (of the width of "M"), as in a plain text box.
//
// Characters stand where the font's own advances put them (fractions of a
// pixel included): the caret, the selection and a mouse hit are placed by
// the same advances the text is drawn with, so what is highlighted is what
// is copied. Assistive technology reads the lines through the accessible
// text interface (linesaccessible.h).
#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linesaccessible.h"
#include "platform/linestore.h"

class TLineMemo : public QAbstractScrollArea, public plat::AccessibleLines {
    Q_OBJECT
public:
    explicit TLineMemo(QWidget* parent = nullptr);

    // A place in the text: a line and a position in that line's text as
    // line(i) gives it (UTF-16 units).
    using Position = plat::LinePlace;

    std::int64_t lineCount() const;
    // Line i's bytes ("" past the end); valid until the memo changes.
    std::string_view lineBytes(std::int64_t index) const;
    QString line(std::int64_t index) const;
    // Every line in order, without a copy of the whole: f(std::string_view).
    template <class F>
    void forEachLine(F&& f) const;
    std::vector<std::string> linesBytes() const;

    void clear();
    void addLineBytes(std::string_view line);
    void addLine(const QString& line);
    void setLinesBytes(const std::vector<std::string>& lines);
    // Empties the memo and shows the lines of a store that lies elsewhere;
    // lines added afterwards follow them. The store must not change while it
    // is shown, except by being emptied: the memo then lets go of it and is
    // empty itself.
    void showLines(const plat::LineStore& lines);

    Position caret() const { return caret_; }
    Position anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    // Caret to the start, nothing selected, the first line in sight.
    void caretToStart();
    // Selects from anchor to caret (kept within the text) and brings the caret into sight.
    void setSelection(Position anchor, Position caret);
    void selectAll();
    QString selectedText() const;
    std::string selectedBytes() const;
    // The selection to the clipboard (nothing happens without one).
    void copy();

    // The first line in sight.
    std::int64_t topLine() const;
    void scrollToLine(std::int64_t index);

    // The font the text is drawn in (the widget's font without kerning, so
    // that each character advances by its own width).
    const QFont& textFont() const { return textFont_; }
    // Where a character starts, in the viewport's coordinates (x; y is the
    // top of its line); the line's end past its last character.
    QPointF pointOf(Position p) const;

    // plat::AccessibleLines
    std::int64_t accLineEnd() const override { return lineCount(); }
    QString accLineText(std::int64_t line) const override { return this->line(line); }
    qsizetype accLineLength(std::int64_t line) const override;
    std::uint64_t accGeneration() const override { return generation_; }
    plat::LinePlace accCaret() const override { return caret_; }
    plat::LinePlace accAnchor() const override { return anchor_; }
    void accSetSelection(plat::LinePlace anchor, plat::LinePlace caret) override { setSelection(anchor, caret); }
    QRect accCharRect(plat::LinePlace p) const override;
    plat::LinePlace accPlaceAt(QPoint widgetPoint) const override;
    void accScrollTo(plat::LinePlace p) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A store shown here that was emptied since: the memo lets go of it.
    bool sharedGone() const { return shared_ && shared_->generation() != sharedGeneration_; }
    void dropGoneLines();
    // The lines changed: scroll bars and painting follow at the next pass of
    // the event loop, so that adding many lines one by one costs little.
    void linesChanged();
    void syncScrollBars();
    void updateMetrics();
    int rowsInSight() const;
    Position clamp(Position p) const;
    Position positionAt(const QPoint& viewportPoint) const;
    void moveCaret(Position to, bool extend);
    void ensureCaretVisible();
    // The caret or the selection moved: painted, and told to assistive technology.
    void caretMoved();

    // How far a character advances the line (0 for the second half of a
    // surrogate pair, which its first half advances with).
    qreal advanceOf(const QString& s, qsizetype k) const;
    // Where each character of s starts, and where s ends as xs[size].
    void placesOf(const QString& s, std::vector<qreal>& xs) const;
    // The line's characters as far as x (in text coordinates) can reach, with
    // their places; whole: the line had no more.
    QString reachOf(std::string_view bytes, qreal x, std::vector<qreal>& xs, bool* whole = nullptr) const;
    // The column of the line nearest to x.
    qsizetype columnAt(std::int64_t line, qreal x) const;

    const plat::LineStore* shared_ = nullptr;
    std::int64_t sharedCount_ = 0;
    std::uint64_t sharedGeneration_ = 0;
    plat::LineStore own_;
    qreal widestSeen_ = 0;  // pixels of the widest line painted so far
    std::uint64_t generation_ = 0;  // counts up when lines go (not when lines are added)

    Position caret_, anchor_;
    qreal goalX_ = -1;  // where Up and Down keep to
    QFont textFont_;
    qreal charWidth_ = 8;  // "M": columns for tab stops, scroll steps and the width of a line break
    std::array<qreal, 256> latin1Advance_{};
    mutable QHash<char32_t, qreal> otherAdvance_;
    int lineHeight_ = 16;
    int ascent_ = 12;
    bool syncPending_ = false;
};

template <class F>
void TLineMemo::forEachLine(F&& f) const {
    if (sharedGone()) return;
    if (shared_)
        for (auto it = shared_->begin(), end = shared_->begin() + sharedCount_; it != end; ++it) f(*it);
    own_.forEach(f);
}
