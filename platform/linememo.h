#pragma once
// A read-only memo for very many lines: it paints only the lines in sight, so
// that ten million lines show as fast as ten. Lines are bytes (shown through
// the codec) kept in a LineStore of its own, or lying in a store elsewhere that
// it shows where it lies (a run's results list), followed by lines of its own.
// Counting follows TMemo: an empty memo has no line. It has a caret and a
// selection (mouse, keys, Select All), copies to the clipboard, scrolls both
// ways and never wraps; Tab moves the focus on. Tab characters stand at every
// eighth column, as in a plain text box.
#include <QAbstractScrollArea>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linestore.h"

class TLineMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLineMemo(QWidget* parent = nullptr);

    // A place in the text: a line and a position in that line's text as
    // line(i) gives it (UTF-16 units).
    struct Position {
        std::int64_t line = 0;
        qsizetype column = 0;
        friend bool operator==(const Position&, const Position&) = default;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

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

    const plat::LineStore* shared_ = nullptr;
    std::int64_t sharedCount_ = 0;
    std::uint64_t sharedGeneration_ = 0;
    plat::LineStore own_;
    std::size_t widestSeen_ = 0;  // columns of the widest line painted so far

    Position caret_, anchor_;
    int goalColumn_ = -1;  // the column Up and Down keep to
    int charWidth_ = 8;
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
