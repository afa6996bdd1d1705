#pragma once
// TOvcFileViewer: a read-only view of a file of any size, as text lines or
// as hex lines, over a FileViewModel. It paints only the visible part of the
// visible lines; caret, selection, search, copy and line access work on
// 64-bit line numbers and columns. Columns count characters after tab
// expansion.
//
// Work that may take long (counting to the end of a large file, searching)
// lets pending window messages run at most every 20 ms under the busy cursor;
// meanwhile the viewer takes no keys or clicks, and stopWork() ends the work.
//
// Assistive technology reads the lines around the view as text
// (linesaccessible.h): the lines in view and the caret's line (with those
// between when the two lie near), in file order, with the caret and the
// selection; offsets count from the first of them, wherever the view stands.
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/fileviewmodel.h"
#include "platform/linesaccessible.h"

class BusyCursor;

class TOvcFileViewer : public QAbstractScrollArea, public plat::AccessibleLines {
    Q_OBJECT
public:
    // A line and a column (0-based).
    struct Pos {
        std::int64_t line = 0;
        std::int64_t col = 0;
        bool operator==(const Pos&) const = default;
        bool operator<(const Pos& o) const { return line != o.line ? line < o.line : col < o.col; }
    };

    explicit TOvcFileViewer(QWidget* parent = nullptr, plat::FileViewTuning tuning = {});
    ~TOvcFileViewer() override;

    // Opening: set the name, then IsOpen. Opening closes the file shown
    // before first; a file that cannot be opened throws plat::EViewerError.
    void setFileName(const std::string& winPath) { fileName_ = winPath; }
    const std::string& FileName() const { return fileName_; }
    void setIsOpen(bool on);
    bool IsOpen() const { return model_.isOpen(); }

    void setInHexMode(bool on);
    bool InHexMode() const { return hex_; }
    void setExpandTabs(bool on);
    bool ExpandTabs() const { return expandTabs_; }
    // 0 keeps the size.
    void setTabSize(std::uint8_t size);
    std::uint8_t TabSize() const { return tabSize_; }
    void setFixedFont(const QFont& font);
    const QFont& FixedFont() const { return font_; }

    // The lines of the current mode; -1 while they are not all counted.
    bool lineCountKnown() const { return model_.lineCountKnown(); }
    std::int64_t lineCount() const { return model_.lineCount(); }
    // Reads the file to its end; false when stopped.
    bool countAll();
    // Reads the file up to the line; false when stopped.
    bool ensureLine(std::int64_t line);

    std::int64_t caretLine() const { return caret_.line; }
    std::int64_t caretCol() const { return caret_.col; }
    // Puts the caret there (on an existing line, columns within it) and scrolls it into view.
    void setCaretPos(std::int64_t line, std::int64_t col);
    std::int64_t topLine() const { return top_; }
    std::int64_t leftColumn() const { return left_; }
    std::int64_t fileSize() const { return model_.fileSize(); }

    bool hasSelection() const { return anchor_ != caret_; }
    Pos selStart() const { return std::min(anchor_, caret_); }
    Pos selEnd() const { return std::max(anchor_, caret_); }
    void selectAll();
    // The selection to the clipboard: the lines as shown, with the file's
    // line ends. A selection above the copy limit copies nothing and says so.
    void copyToClipboard();
    void setCopyLimit(std::int64_t bytes) { copyLimit_ = bytes; }

    // Searches the bytes of text from the caret, or with global from the top
    // (from the end when backward). True when found: the match is selected,
    // the caret after it (before it when backward).
    bool search(const std::string& text, bool backward, bool matchCase, bool global);

    // A line as printed: its text (the hex line in hex mode) with tabs
    // expanded, one character per column.
    std::u32string printableLine(std::int64_t line);
    // A column of the line as shown now, as a column of its printable line.
    std::int64_t printableColumn(std::int64_t line, std::int64_t col);

    // Long work.
    bool busy() const { return busy_ > 0; }
    // Ends the work in progress; it unwinds as soon as it next lets messages run.
    void stopWork() { stopRequested_ = true; }
    // Work of the caller's own (printing) that lets messages run through the viewer's poll.
    class Work {
    public:
        explicit Work(TOvcFileViewer& v);
        ~Work();
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;
        // Lets pending messages run; false once the work is to stop.
        bool poll() { return v_.poll(); }

    private:
        TOvcFileViewer& v_;
    };

    // Tests: the model, and a hook run wherever long work lets messages run.
    plat::FileViewModel& model() { return model_; }
    void setPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }
    int visibleRows() const;
    int visibleColumns() const;
    // The caret, a selection end, as a byte offset of the file.
    std::int64_t offsetOf(Pos p);

    // plat::AccessibleLines: the lines offered, numbered from 0 in file
    // order (the caret's line and the lines in view, see AccLines).
    std::int64_t accLineEnd() const override { return accLines().count(); }
    QString accLineText(std::int64_t index) const override;
    std::uint64_t accGeneration() const override;
    plat::LinePlace accCaret() const override { return accPlace(caret_); }
    plat::LinePlace accAnchor() const override { return accPlace(anchor_); }
    void accSetSelection(plat::LinePlace anchor, plat::LinePlace caret) override;
    QRect accCharRect(plat::LinePlace p) const override;
    plat::LinePlace accPlaceAt(QPoint widgetPoint) const override;
    void accScrollTo(plat::LinePlace p) override;

signals:
    // After every change of the caret, the view or the file.
    void ShowStatus(std::int64_t LineNum, std::int64_t ColNum);
    // Long work has ended (also when stopped).
    void workDone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // What is drawn of a line: its characters and their columns.
    plat::ViewLineText lineText(std::int64_t line);
    // Where a column of the lines in view starts, in the viewport.
    qreal xOfColumn(std::int64_t col) const;
    std::int64_t lineWidth(std::int64_t line);
    std::int64_t knownLines() const { return model_.linesKnown(); }
    std::int64_t lastLine() const { return std::max<std::int64_t>(knownLines() - 1, 0); }
    Pos posOfOffset(std::int64_t offset, bool endOfMatch);
    Pos snap(Pos p);
    Pos posAt(const QPoint& point);
    void moveCaret(Pos to, bool extend);
    void scrollToCaret();
    // After the caret or the selection moved: scrolled into view, bars, paint, status.
    void showCaret();
    void setTop(std::int64_t top);
    void fillView();
    void updateScrollBars();
    void onBarAction(int action);
    void onBarValue(int value);
    std::int64_t maxTop() const;
    void changed();
    bool poll();
    void beginWork();
    void endWork();
    Pos wordLeft(Pos p);
    Pos wordRight(Pos p);
    void remapColumns(bool oldExpand, int oldTab);
    // The lines offered to assistive technology: one run [first0, end0), or
    // the caret's line and the lines in view as two runs in file order when
    // they lie far apart. Offered line k is the k-th line of the runs.
    struct AccLines {
        std::int64_t first0 = 0, end0 = 0, first1 = 0, end1 = 0;
        std::int64_t count() const { return (end0 - first0) + (end1 - first1); }
        std::int64_t lineOf(std::int64_t k) const { return k < end0 - first0 ? first0 + k : first1 + (k - (end0 - first0)); }
        bool operator==(const AccLines&) const = default;
    };
    AccLines accLines() const;
    // A position as a place in its line's accessible text (held within the
    // lines offered), and back.
    plat::LinePlace accPlace(Pos p) const;
    Pos posOfPlace(plat::LinePlace p) const;

    plat::FileViewModel model_;
    std::string fileName_;
    bool hex_ = false;
    bool expandTabs_ = true;
    std::uint8_t tabSize_ = 8;
    QFont font_;
    QFont textFont_;  // font_ as the text is drawn
    qreal charWidth_ = 8;
    int lineHeight_ = 16;

    std::int64_t top_ = 0;
    std::int64_t left_ = 0;
    Pos caret_, anchor_;
    std::int64_t wantedCol_ = 0;  // the column up and down keep
    std::int64_t widest_ = 0;     // the widest line drawn so far
    bool dragging_ = false;

    // The vertical bar: a position is a line up to 2^30 positions, above that
    // a line in proportion.
    bool settingBar_ = false;
    std::optional<std::int64_t> stepTop_;

    int busy_ = 0;
    bool stopRequested_ = false;
    std::unique_ptr<BusyCursor> busyCursor_;
    QElapsedTimer workTimer_;
    std::function<void()> pollHook_;
    std::int64_t copyLimit_ = 64ll * 1024 * 1024;
    // Counts up when the lines shown change or other lines are offered.
    mutable std::uint64_t accGeneration_ = 0;
    mutable AccLines accOffered_;  // the lines offered when the generation was last asked
};
