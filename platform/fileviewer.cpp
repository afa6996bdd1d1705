/*
 * Shows a file as text or as a hex dump and lets the user scroll, select, search and copy.
 * Positions are pairs of line and column; offsetOf and posOfOffset turn them into file bytes and
 * back through the line's layout, which ties each character to its byte and column. Lines are
 * counted as they are needed, and long counts run messages through poll, so key, mouse press,
 * wheel and bar handlers hold back while busy_ is above zero. A change sets caret_ and anchor_
 * first, then showCaret scrolls, sets the bars, repaints and tells the listeners.
 */
#include "platform/fileviewer.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

namespace {

// Bar positions: up to this many each stands for a line, above it a line in proportion.
constexpr std::int64_t kBarLimit = std::int64_t{1} << 30;
// Pixels left free before the first column.
constexpr int kMargin = 3;

// The underscore counts as part of a word, so "foo_bar" is one word. Above ASCII Qt's Unicode
// tables decide; code points beyond U+FFFF need the static function, as one QChar holds just 16
// bits.
bool isWordChar(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return c <= 0xFFFF ? QChar(static_cast<char16_t>(c)).isLetterOrNumber() : QChar::isLetterOrNumber(c);
}

// "Fixedsys" 9: the system's fixed-pitch font in 9 points.
QFont systemFixedFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(9);
    return f;
}

// Gives a hex line the same tables as a laid-out text line, with one entry more than there are
// characters so that the line's end has a column too. This holds for plain ASCII, where a byte, a
// character and a column are the same. byteOf counts bytes of the dump's text here, not bytes of
// the file.
plat::ViewLineText asciiLine(const std::string& s) {
    plat::ViewLineText t;
    t.chars.assign(s.begin(), s.end());
    for (std::size_t i = 0; i <= s.size(); ++i) {
        t.byteOf.push_back(static_cast<std::int32_t>(i));
        t.colOf.push_back(static_cast<std::int64_t>(i));
    }
    return t;
}

// The byte of a hex line that a column stands for: the pairs that start
// before it, or in the character part the character's own.
std::int64_t hexByteOfColumn(int digits, std::int64_t col) {
    // In the character part each byte has one column: five columns after its start is byte 5. The
    // cap of 16 stands for the position after the last byte.
    if (col >= plat::hexCharColumn(digits, 0)) return std::min<std::int64_t>(col - plat::hexCharColumn(digits, 0), 16);
    // Counts the pairs that begin left of the column: on the first digit of pair 3 the result is
    // 3, on its second digit or just after it 4.
    std::int64_t n = 0;
    while (n < 16 && plat::hexPairColumn(digits, static_cast<int>(n)) < col) ++n;
    return n;
}

}  // namespace

// --- work that lets messages run --------------------------------------------------------

TOvcFileViewer::Work::Work(TOvcFileViewer& v) : v_(v) { v_.beginWork(); }
// Being a destructor it also runs on early returns and exceptions, so busy_ cannot stay raised and
// lock out the input.
TOvcFileViewer::Work::~Work() { v_.endWork(); }

// Work may nest. Just the outermost level clears the stop request and starts the timer; an inner
// one doing so would wipe out a stop already asked for.
void TOvcFileViewer::beginWork() {
    if (busy_++ == 0) {
        stopRequested_ = false;
        workTimer_.start();
    }
}

// Acts when the outermost work ends. busy_ is already 0 when workDone is emitted, so a slot may
// start new work from there.
void TOvcFileViewer::endWork() {
    if (--busy_ > 0) return;
    busyCursor_.reset();
    updateScrollBars();
    viewport()->update();
    emit workDone();
}

// The callback for long loops; false means that a stop was requested. It may be called often, as
// the cursor is made once and the rest is cheap to repeat.
bool TOvcFileViewer::poll() {
    if (pollHook_) pollHook_();
    // The hourglass only once the work is seen to take a while.
    if (!busyCursor_ && workTimer_.isValid() && workTimer_.elapsed() >= 20) busyCursor_ = std::make_unique<BusyCursor>();
    // The bar's range follows the count as it goes on.
    updateScrollBars();
    // Handlers run in here and may set stopRequested_, so the flag is read after this call and a
    // stop takes effect at once. They may also call back into this widget, which is why they test
    // busy_.
    App::processMessages();
    return !stopRequested_;
}

// --- set-up ---------------------------------------------------------------------------

TOvcFileViewer::TOvcFileViewer(QWidget* parent, plat::FileViewTuning tuning) : QAbstractScrollArea(parent), model_(tuning) {
    plat::installAccessibleLines();
    setFocusPolicy(Qt::StrongFocus);
    // With the bar always there, the text area keeps its width when counting makes the range grow
    // from nothing.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    // Also sets charWidth_ and lineHeight_, by which visibleRows and visibleColumns divide.
    setFixedFont(systemFixedFont());
    // Two signals share the work: actions bring arrow and page steps as exact lines, the value
    // brings a dragged thumb.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TOvcFileViewer::onBarAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TOvcFileViewer::onBarValue);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // updateScrollBars moves this bar as well, and that must not be read as the user's doing.
        // A move during work is dropped; the bar goes back to left_ at the next updateScrollBars.
        if (settingBar_ || busy_) return;
        left_ = v;
        viewport()->update();
        changed();
    });
}

TOvcFileViewer::~TOvcFileViewer() = default;

// Starts from nothing each time: positions go back to 0 and the model is closed before fileName_
// is opened, so opening again reloads. The new generation tells readers of the accessible text
// that their offsets are stale.
void TOvcFileViewer::setIsOpen(bool on) {
    ++accGeneration_;
    top_ = left_ = widest_ = wantedCol_ = 0;
    caret_ = anchor_ = Pos{};
    model_.close();
    if (on) {
        // When opening fails, the bars, the view and the listeners still learn of the reset state
        // before the exception goes on to the caller.
        try {
            model_.open(fileName_);
        } catch (...) {
            updateScrollBars();
            viewport()->update();
            changed();
            throw;
        }
        // The mode may have been chosen while no file was open. It is set before fillView, so that
        // the first lines are counted in that mode.
        model_.setHexMode(hex_);
        fillView();
    }
    updateScrollBars();
    viewport()->update();
    changed();
}

void TOvcFileViewer::setInHexMode(bool on) {
    if (on == hex_) return;
    ++accGeneration_;
    if (!model_.isOpen()) {
        hex_ = on;
        model_.setHexMode(on);
        changed();
        return;
    }
    // The caret's byte and the top line's byte stay in view.
    const std::int64_t caretByte = offsetOf(caret_);
    const std::int64_t topByte = model_.lineStart(top_);
    hex_ = on;
    model_.setHexMode(on);
    widest_ = left_ = 0;
    Work work(*this);
    const auto top = model_.lineOfOffset(topByte, [this] { return poll(); });
    const Pos c = posOfOffset(caretByte, false);
    top_ = std::clamp<std::int64_t>(top.value_or(0), 0, lastLine());
    caret_ = anchor_ = c;
    wantedCol_ = c.col;
    showCaret();
}

// The members already hold the new settings, so the old ones come in as arguments. With expanded
// tabs going from 8 to 4, a caret after one leading tab moves from column 8 to column 4. In hex
// mode columns do not depend on tabs and stay as they are.
void TOvcFileViewer::remapColumns(bool oldExpand, int oldTab) {
    ++accGeneration_;
    if (!model_.isOpen() || hex_) return;
    // Each position keeps its character.
    for (Pos* p : {&caret_, &anchor_}) {
        const std::string bytes = model_.lineBytes(p->line);
        const std::size_t i = plat::layoutViewLine(bytes, oldExpand, oldTab).charFromColumn(p->col);
        const plat::ViewLineText now = plat::layoutViewLine(bytes, expandTabs_, tabSize_);
        p->col = now.colOf[std::min(i, now.size())];
    }
    wantedCol_ = caret_.col;
    widest_ = 0;
    showCaret();
}

void TOvcFileViewer::setExpandTabs(bool on) {
    if (on == expandTabs_) return;
    expandTabs_ = on;
    // The early return above makes !on the former setting.
    remapColumns(!on, tabSize_);
}

void TOvcFileViewer::setTabSize(std::uint8_t size) {
    // Size 0 is ignored, since it would leave tabs without a stop to go to.
    if (size == 0 || size == tabSize_) return;
    const int old = tabSize_;
    tabSize_ = size;
    remapColumns(expandTabs_, old);
}

void TOvcFileViewer::setFixedFont(const QFont& font) {
    font_ = font;
    // Columns are as wide as the font's "M", fractions of a pixel included,
    // and each character advances by its own width (no kerning): the caret,
    // the selection and a click stand where the text is drawn.
    textFont_ = font_;
    textFont_.setKerning(false);
    textFont_.setStyleStrategy(QFont::StyleStrategy(textFont_.styleStrategy() | QFont::PreferNoShaping));
    // The floors of 1 here and below keep the divisions by character width and line height from
    // dividing by zero.
    charWidth_ = std::max<qreal>(1, QFontMetricsF(textFont_).horizontalAdvance(QLatin1Char('M')));
    lineHeight_ = std::max(1, QFontMetrics(textFont_).height());
    viewport()->setFont(font_);
    // A smaller font shows more rows, for which more lines may have to be counted.
    fillView();
    updateScrollBars();
    viewport()->update();
}

// --- lines ----------------------------------------------------------------------------

plat::ViewLineText TOvcFileViewer::lineText(std::int64_t line) {
    if (hex_) return asciiLine(model_.hexLine(line));
    return plat::layoutViewLine(model_.lineBytes(line), expandTabs_, tabSize_);
}

std::int64_t TOvcFileViewer::lineWidth(std::int64_t line) {
    if (hex_) return static_cast<std::int64_t>(model_.hexLine(line).size());
    return lineText(line).width();
}

// Returns false when the count was stopped, and callers then give up what they were about to do.
// It is true with no file open as well, so they check isOpen themselves.
bool TOvcFileViewer::countAll() {
    if (!model_.isOpen() || model_.lineCountKnown()) return true;
    Work work(*this);
    const bool done = model_.countAll([this] { return poll(); });
    changed();
    return done;
}

// True does not promise that the line exists: once the count is known any line number passes, and
// callers clamp it.
bool TOvcFileViewer::ensureLine(std::int64_t line) {
    if (!model_.isOpen() || model_.lineCountKnown() || line < knownLines()) return true;
    Work work(*this);
    return model_.ensureLine(line, [this] { return poll(); });
}

// Skipped during work, as a resize handled inside poll would otherwise start a second count within
// the first. Asking for line top_ + visibleRows() covers the partly visible row at the bottom.
void TOvcFileViewer::fillView() {
    if (!busy_ && model_.isOpen()) ensureLine(top_ + visibleRows());
}

// Clamps the line and, for a column past the line's end, gives the end of its text, so the result
// lies within the file. With no file or no lines it is 0.
std::int64_t TOvcFileViewer::offsetOf(Pos p) {
    if (!model_.isOpen() || knownLines() == 0) return 0;
    p.line = std::clamp<std::int64_t>(p.line, 0, lastLine());
    if (hex_) {
        const std::int64_t at = p.line * 16 + std::clamp<std::int64_t>(hexByteOfColumn(model_.hexDigits(), p.col), 0, 16);
        return std::min(at, model_.fileSize());
    }
    const plat::ViewLineSpan span = model_.lineSpan(p.line);
    const plat::ViewLineText t = plat::layoutViewLine(model_.readRange(span.start, span.end), expandTabs_, tabSize_);
    // byteOf counts from the start of the line, so the span's start is added to get an offset in
    // the file.
    return span.start + t.byteOf[t.charFromColumn(std::max<std::int64_t>(p.col, 0))];
}

TOvcFileViewer::Pos TOvcFileViewer::posOfOffset(std::int64_t offset, bool endOfMatch) {
    if (!model_.isOpen() || knownLines() == 0) return {};
    if (hex_) {
        const int d = model_.hexDigits();
        if (endOfMatch && offset > 0) {
            const std::int64_t b = offset - 1;
            return {std::min(b / 16, lastLine()), plat::hexPairColumn(d, static_cast<int>(b % 16)) + 2};
        }
        // No pair stands at the end of the file, so the position is the end of the last line.
        if (offset >= model_.fileSize()) return {lastLine(), lineWidth(lastLine())};
        return {offset / 16, plat::hexPairColumn(d, static_cast<int>(offset % 16))};
    }
    const auto line = model_.lineOfOffset(offset, [this] { return poll(); });
    // The line was not found, as after a stop; the caret's place is a harmless answer, and search
    // tests stopRequested_ before it uses the result.
    if (!line) return caret_;
    const plat::ViewLineSpan span = model_.lineSpan(*line);
    const plat::ViewLineText t = plat::layoutViewLine(model_.readRange(span.start, span.end), expandTabs_, tabSize_);
    const std::int64_t rel = offset - span.start;
    // Finds the first character that starts at or after the byte. With starts 0, 1, 3, 4 a byte 2
    // inside the second character gives the third. An offset among the line's end bytes runs past
    // the table and is cut back to the line's end.
    const auto it = std::lower_bound(t.byteOf.begin(), t.byteOf.end(), rel);
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(it - t.byteOf.begin()), t.size());
    return {*line, t.colOf[i]};
}

// A position on an existing line, its column at the start of a character or at the line's end.
TOvcFileViewer::Pos TOvcFileViewer::snap(Pos p) {
    if (!model_.isOpen() || knownLines() == 0) return {};
    p.line = std::clamp<std::int64_t>(p.line, 0, lastLine());
    const plat::ViewLineText t = lineText(p.line);
    p.col = std::clamp<std::int64_t>(p.col, 0, t.width());
    // At the full width there is no character to look up, so the line's end is kept as it is.
    if (p.col < t.width()) p.col = t.colOf[t.charAtColumn(p.col)];
    return p;
}

// Until the count is complete this rests on an estimate and can change between calls, so setTop
// does not use it as a limit before then.
std::int64_t TOvcFileViewer::maxTop() const {
    const std::int64_t total = model_.lineCountKnown() ? model_.lineCount() : model_.estimatedLineCount();
    return std::max<std::int64_t>(0, total - visibleRows());
}

// Counts whole rows and at least one, even in a view lower than a line; painting adds one for the
// row cut off at the bottom.
int TOvcFileViewer::visibleRows() const { return std::max(1, viewport()->height() / lineHeight_); }
// Columns left of left_ give positions left of the margin. With a width of 7.5, the tenth column
// after left_ starts at 3 + 75 = 78.
qreal TOvcFileViewer::xOfColumn(std::int64_t col) const { return kMargin + static_cast<qreal>(col - left_) * charWidth_; }

int TOvcFileViewer::visibleColumns() const {
    return std::max(1, static_cast<int>((viewport()->width() - kMargin) / charWidth_));
}

// --- caret, view and selection ------------------------------------------------------------

void TOvcFileViewer::changed() { emit ShowStatus(caret_.line, caret_.col); }

// Each vertical scroll comes through here, apart from opening a file and switching the hex mode,
// which set top_ themselves.
void TOvcFileViewer::setTop(std::int64_t top) {
    top = std::max<std::int64_t>(top, 0);
    const int rows = visibleRows();
    // Lines not yet counted are counted first.
    if (!busy_ && !model_.lineCountKnown() && top + rows > knownLines()) ensureLine(top + rows);
    // While the count goes on just the lines found so far may be shown: 1000 known lines and 40
    // rows allow a top of 960. A stopped count thus leaves a full view rather than an empty one.
    const std::int64_t limit = model_.lineCountKnown() ? maxTop() : std::max<std::int64_t>(knownLines() - rows, 0);
    top = std::min(top, limit);
    if (top != top_) {
        top_ = top;
        viewport()->update();
    }
    // Done even when top_ stayed the same, so that a thumb moved to a place that could not be
    // reached goes back.
    updateScrollBars();
    changed();
}

void TOvcFileViewer::scrollToCaret() {
    const int rows = visibleRows(), cols = visibleColumns();
    if (caret_.line < top_) setTop(caret_.line);
    else if (caret_.line >= top_ + rows) setTop(caret_.line - rows + 1);
    if (caret_.col < left_) left_ = caret_.col;
    else if (caret_.col >= left_ + cols) left_ = caret_.col - cols + 1;
    // One column more than the caret's, so that the bar's range reaches a caret standing after the
    // last character.
    widest_ = std::max(widest_, caret_.col + 1);
}

// Scrolling comes first because the bars and the painting read top_ and left_. The caret notice
// comes last, when the lines offered to assistive technology are already the new ones.
void TOvcFileViewer::showCaret() {
    scrollToCaret();
    updateScrollBars();
    viewport()->update();
    changed();
    plat::notifyCaretMoved(this);
}

// If counting up to the line is stopped, the caret and the selection stay as they were. wantedCol_
// is left to the caller, because moves up and down must keep it.
void TOvcFileViewer::moveCaret(Pos to, bool extend) {
    if (!model_.isOpen()) return;
    if (to.line >= knownLines() && !ensureLine(to.line)) return;
    caret_ = snap(to);
    if (!extend) anchor_ = caret_;
    showCaret();
}

void TOvcFileViewer::setCaretPos(std::int64_t line, std::int64_t col) {
    moveCaret({std::max<std::int64_t>(line, 0), std::max<std::int64_t>(col, 0)}, false);
    wantedCol_ = caret_.col;
}

void TOvcFileViewer::selectAll() {
    // The last line is certain just after a full count; a stop leaves the old selection alone.
    if (!model_.isOpen() || !countAll() || knownLines() == 0) return;
    anchor_ = Pos{0, 0};
    caret_ = Pos{lastLine(), lineWidth(lastLine())};
    wantedCol_ = caret_.col;
    showCaret();
}

// Skips what is not a word, then the word itself: in "ab, cd" column 4 goes to column 0. From
// column 0 it goes to the end of the line before.
TOvcFileViewer::Pos TOvcFileViewer::wordLeft(Pos p) {
    if (p.col == 0) return p.line > 0 ? Pos{p.line - 1, lineWidth(p.line - 1)} : p;
    const plat::ViewLineText t = lineText(p.line);
    std::size_t i = t.charFromColumn(p.col);
    while (i > 0 && !isWordChar(t.chars[i - 1])) --i;
    while (i > 0 && isWordChar(t.chars[i - 1])) --i;
    return {p.line, t.colOf[i]};
}

// Skips the rest of the word and then what follows it: in "ab, cd" column 0 goes to column 4. At a
// line's end it names the next line, which need not be counted yet; moveCaret sees to that.
TOvcFileViewer::Pos TOvcFileViewer::wordRight(Pos p) {
    const plat::ViewLineText t = lineText(p.line);
    std::size_t i = t.charFromColumn(p.col);
    if (i >= t.size()) return (model_.lineCountKnown() && p.line >= lastLine()) ? p : Pos{p.line + 1, 0};
    while (i < t.size() && isWordChar(t.chars[i])) ++i;
    while (i < t.size() && !isWordChar(t.chars[i])) ++i;
    return {p.line, t.colOf[i]};
}

// Works out a target and leaves clamping, counting and selecting to moveCaret. Up, Down and the
// page keys aim at wantedCol_, so a caret at column 30 that crosses a line of 10 characters is
// back at 30 on the next long one.
void TOvcFileViewer::keyPressEvent(QKeyEvent* event) {
    // During long work keys go on to the window: Escape there stops the work.
    if (busy_) return event->ignore();
    if (!model_.isOpen()) return QAbstractScrollArea::keyPressEvent(event);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int rows = visibleRows();
    Pos to = caret_;
    bool keepColumn = false;
    switch (event->key()) {
    case Qt::Key_Up:
        to = {caret_.line - 1, wantedCol_};
        keepColumn = true;
        break;
    case Qt::Key_Down:
        to = {caret_.line + 1, wantedCol_};
        keepColumn = true;
        break;
    case Qt::Key_PageUp:
        // The view and the caret move by the same number of rows, so the caret keeps its row on
        // the screen unless an end of the file is met.
        setTop(top_ - rows);
        to = {caret_.line - rows, wantedCol_};
        keepColumn = true;
        break;
    case Qt::Key_PageDown:
        setTop(top_ + rows);
        to = {caret_.line + rows, wantedCol_};
        keepColumn = true;
        break;
    case Qt::Key_Home:
        to = ctrl ? Pos{0, 0} : Pos{caret_.line, 0};
        break;
    case Qt::Key_End:
        if (ctrl) {
            if (!countAll()) return;
            to = {lastLine(), lineWidth(lastLine())};
        } else {
            to.col = lineWidth(caret_.line);
        }
        break;
    case Qt::Key_Left:
        if (ctrl) {
            to = wordLeft(caret_);
        } else if (caret_.col > 0) {
            const plat::ViewLineText t = lineText(caret_.line);
            const std::size_t i = t.charFromColumn(caret_.col);
            to.col = i > 0 ? t.colOf[i - 1] : 0;
        } else if (caret_.line > 0) {
            to = {caret_.line - 1, lineWidth(caret_.line - 1)};
        }
        break;
    case Qt::Key_Right:
        if (ctrl) {
            to = wordRight(caret_);
        } else {
            const plat::ViewLineText t = lineText(caret_.line);
            const std::size_t i = t.charFromColumn(caret_.col);
            // colOf has an entry for the line's end too, so i + 1 is valid for the last character.
            if (i < t.size()) to.col = t.colOf[i + 1];
            else if (!(model_.lineCountKnown() && caret_.line >= lastLine())) to = {caret_.line + 1, 0};
        }
        break;
    default:
        return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
    if (to.line < 0) to = {0, keepColumn ? wantedCol_ : 0};
    moveCaret(to, shift);
    if (!keepColumn) wantedCol_ = caret_.col;
}

TOvcFileViewer::Pos TOvcFileViewer::posAt(const QPoint& point) {
    // Integer division rounds towards zero, so a point just above the view would count as row 0
    // without the test.
    const int row = point.y() >= 0 ? point.y() / lineHeight_ : -1;
    // Rounds to the nearer edge of a character cell: with a width of 8, x = 16 is 13 pixels past
    // the margin, 1.625 + 0.5 cuts to 2, and the caret goes before column left_ + 2.
    const std::int64_t col = left_ + static_cast<std::int64_t>(std::max(point.x() - kMargin, 0) / charWidth_ + 0.5);
    return snap({top_ + row, col});
}

void TOvcFileViewer::mousePressEvent(QMouseEvent* event) {
    if (busy_ || !model_.isOpen() || event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    moveCaret(posAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    wantedCol_ = caret_.col;
    dragging_ = true;
}

void TOvcFileViewer::mouseMoveEvent(QMouseEvent* event) {
    if (busy_ || !dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->position().toPoint();
    // Dragging past the top or bottom edge scrolls a line at a time.
    if (at.y() < 0) setTop(top_ - 1);
    else if (at.y() >= viewport()->height()) setTop(top_ + 1);
    // The point is brought to the nearest edge and read after the scroll, so the selection grows
    // into the line that has just come into view.
    Pos p = posAt(QPoint(at.x(), std::clamp(at.y(), 0, std::max(0, viewport()->height() - 1))));
    moveCaret(p, true);
    wantedCol_ = caret_.col;
}

void TOvcFileViewer::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TOvcFileViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (busy_ || !model_.isOpen() || event->button() != Qt::LeftButton) return;
    const Pos p = posAt(event->position().toPoint());
    const plat::ViewLineText t = lineText(p.line);
    std::size_t a = t.charAtColumn(p.col), b = a;
    // In "foo bar" column 5 widens to columns 4 and 7. Off a word, or at the line's end, both ends
    // stay equal and the selection is empty.
    if (a < t.size() && isWordChar(t.chars[a])) {
        while (a > 0 && isWordChar(t.chars[a - 1])) --a;
        while (b < t.size() && isWordChar(t.chars[b])) ++b;
    }
    anchor_ = {p.line, t.colOf[a]};
    caret_ = {p.line, t.colOf[b]};
    wantedCol_ = caret_.col;
    // A move with the button still down must not turn the word's selection into a drag.
    dragging_ = false;
    showCaret();
}

void TOvcFileViewer::wheelEvent(QWheelEvent* event) {
    if (busy_ || !model_.isOpen()) return event->accept();
    // Qt reports 120 for one notch, positive when the wheel turns away from the user. That scrolls
    // up, hence the minus below: one notch at 3 lines takes top 10 to 7.
    const int notches = event->angleDelta().y() / 120;
    if (notches) setTop(top_ - static_cast<std::int64_t>(notches) * QApplication::wheelScrollLines());
    event->accept();
}

// The caret is drawn just while the widget has the focus, so gaining or losing it needs a repaint.
void TOvcFileViewer::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TOvcFileViewer::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The bars are followed through their own signals.
void TOvcFileViewer::scrollContentsBy(int, int) {}

void TOvcFileViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    fillView();
    updateScrollBars();
}

// --- scroll bars ------------------------------------------------------------------------------

namespace {
// Expects top to be at most maxTop. With maxTop at 2^31 two lines share a position, so 1000 and
// 1001 both give 500. The product needs 128 bits, as a top of 2^33 times 2^30 no longer fits in
// 63.
int barPosition(std::int64_t top, std::int64_t maxTop) {
    if (maxTop <= kBarLimit) return static_cast<int>(top);
    return static_cast<int>(static_cast<__int128>(top) * kBarLimit / maxTop);
}
std::int64_t barTop(int pos, std::int64_t maxTop) {
    if (maxTop <= kBarLimit) return pos;
    if (pos >= kBarLimit) return maxTop;
    return static_cast<std::int64_t>(static_cast<__int128>(pos) * maxTop / kBarLimit);
}
}  // namespace

// Setting ranges and values emits valueChanged at once; settingBar_ makes the two slots ignore it,
// or the rounded positions would come back as new tops.
void TOvcFileViewer::updateScrollBars() {
    settingBar_ = true;
    const std::int64_t mt = maxTop();
    QScrollBar* vb = verticalScrollBar();
    vb->setRange(0, static_cast<int>(std::min(mt, kBarLimit)));
    vb->setPageStep(visibleRows());
    vb->setSingleStep(1);
    vb->setValue(barPosition(std::min(top_, mt), mt));
    QScrollBar* hb = horizontalScrollBar();
    const int cols = visibleColumns();
    // In hex mode the line length is fixed. In text mode it is the widest line met so far, so the
    // range grows as the user moves through the file.
    const std::int64_t widest = hex_ ? plat::hexLineLength(model_.hexDigits()) + 1 : widest_ + 1;
    // The range always takes in the current left_: with a width of 121, 80 columns and left_ at 60
    // it ends at 140 - 80 = 60, not at 41.
    hb->setRange(0, static_cast<int>(std::clamp<std::int64_t>(std::max(widest, left_ + cols) - cols, 0, INT32_MAX)));
    hb->setPageStep(cols);
    hb->setValue(static_cast<int>(std::min<std::int64_t>(left_, INT32_MAX)));
    settingBar_ = false;
}

// Qt sends this before it takes the slider's position as the value. The position set at the end
// therefore replaces the one Qt worked out, and onBarValue finds nothing left to do. Dragging the
// thumb falls to the default case and is handled there.
void TOvcFileViewer::onBarAction(int action) {
    if (busy_ || !model_.isOpen()) return;
    // Steps move by exact lines, whatever a bar position stands for.
    const int rows = visibleRows();
    std::int64_t top;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: top = top_ + 1; break;
    case QAbstractSlider::SliderSingleStepSub: top = top_ - 1; break;
    case QAbstractSlider::SliderPageStepAdd: top = top_ + rows; break;
    case QAbstractSlider::SliderPageStepSub: top = top_ - rows; break;
    case QAbstractSlider::SliderToMinimum: top = 0; break;
    case QAbstractSlider::SliderToMaximum:
        // The true last page is known just after a full count; until then maxTop is an estimate.
        if (!countAll()) return;
        top = maxTop();
        break;
    default: return;
    }
    setTop(top);
    // The position the bar now takes is the new top's.
    verticalScrollBar()->setSliderPosition(barPosition(top_, maxTop()));
}

void TOvcFileViewer::onBarValue(int value) {
    if (settingBar_) return;
    const std::int64_t mt = maxTop();
    // Compares positions, not lines: in a very long file several tops share a position, and going
    // back through barTop would shift the view by the lost lines.
    if (busy_ || !model_.isOpen() || value == barPosition(std::min(top_, mt), mt)) return;
    // The thumb at the bottom: the lines are counted to the end.
    if (value >= verticalScrollBar()->maximum() && !model_.lineCountKnown()) {
        if (!countAll()) return;
        setTop(maxTop());
        return;
    }
    setTop(barTop(value, mt));
}

// --- search, copy, print --------------------------------------------------------------------

bool TOvcFileViewer::search(const std::string& text, bool backward, bool matchCase, bool global) {
    if (!model_.isOpen() || text.empty()) return false;
    Work work(*this);
    const auto pollFn = [this] { return poll(); };
    // After a hit the caret stands at the match's end, or at its start when searching backward, so
    // a repeated search goes on from there.
    const std::int64_t from = global ? (backward ? model_.fileSize() : 0) : offsetOf(caret_);
    const auto r = model_.search(text, from, backward, matchCase, pollFn);
    if (!r.found || stopRequested_) return false;
    const std::int64_t end = r.offset + static_cast<std::int64_t>(text.size());
    const Pos a = posOfOffset(r.offset, false);
    const Pos b = posOfOffset(end, true);
    // Turning offsets into positions may poll too and yields the old caret after a stop, so the
    // flag is tested again before the selection is touched.
    if (stopRequested_) return false;
    anchor_ = backward ? b : a;
    caret_ = backward ? a : b;
    wantedCol_ = caret_.col;
    showCaret();
    return true;
}

void TOvcFileViewer::copyToClipboard() {
    if (!model_.isOpen() || !hasSelection()) return;
    const Pos a = selStart(), b = selEnd();
    // Measured before any text is built. Hex mode counts whole lines with their line feed, which
    // is an upper bound when the selection starts or ends inside a line; text mode counts the
    // bytes of the file.
    const std::int64_t size = hex_ ? (b.line - a.line + 1) * (plat::hexLineLength(model_.hexDigits()) + 1) : offsetOf(b) - offsetOf(a);
    if (size > copyLimit_) {
        dialogs().messageDlg(QStringLiteral("The selection is too large to copy to the clipboard."), MsgDlgType::Information, mbOK);
        return;
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    Work work(*this);
    for (std::int64_t line = a.line; line <= b.line; ++line) {
        const plat::ViewLineText t = lineText(line);
        const std::size_t from = line == a.line ? t.charFromColumn(a.col) : 0;
        const std::size_t to = line == b.line ? t.charFromColumn(b.col) : t.size();
        for (std::size_t i = from; i < to; ++i) {
            // A tab is copied as a tab, even when the view expands it to several columns.
            if (t.chars[i] == U'\t') out += '\t';
            else out += t.drawnText(i, i + 1);
        }
        if (line < b.line) {
            // Lines without end bytes are joined to the next with nothing between them, while each
            // line of a dump gets a line feed.
            const int endBytes = hex_ ? 1 : model_.lineSpan(line).endBytes;
            out += endBytes == 2 ? "\r\n" : endBytes == 1 ? "\n" : "";
        }
        // Messages run once in 1024 lines. Leaving here on a stop skips setClipboardText, so the
        // clipboard keeps what it had.
        if ((line & 1023) == 0 && !poll()) return;
    }
    plat::setClipboardText(out);
}

// Tabs become spaces whatever expandTabs_ says. In "ab" followed by a tab, with stops at 8, the
// tab runs from column 2 to 8 and gives 6 spaces.
std::u32string TOvcFileViewer::printableLine(std::int64_t line) {
    if (hex_) {
        const std::string h = model_.hexLine(line);
        return std::u32string(h.begin(), h.end());
    }
    const plat::ViewLineText t = plat::layoutViewLine(model_.lineBytes(line), true, tabSize_);
    std::u32string out;
    out.reserve(static_cast<std::size_t>(t.width()));
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t.chars[i] == U'\t') out.append(static_cast<std::size_t>(t.colOf[i + 1] - t.colOf[i]), U' ');
        else out += t.chars[i];
    }
    return out;
}

// Turns a column of the view into one of printableLine's text. With tabs not expanded and stops at
// 8, column 3 after "ab" and a tab becomes column 8.
std::int64_t TOvcFileViewer::printableColumn(std::int64_t line, std::int64_t col) {
    if (hex_ || expandTabs_) return col;
    // Through the character: a tab is one column now, up to its stop printed.
    const std::string bytes = model_.lineBytes(line);
    const std::size_t i = plat::layoutViewLine(bytes, false, tabSize_).charFromColumn(col);
    const plat::ViewLineText expanded = plat::layoutViewLine(bytes, true, tabSize_);
    return expanded.colOf[std::min(i, expanded.size())];
}

// --- what assistive technology reads ------------------------------------------------------

namespace {
// The caret's line and the view offered as one run of lines when at most
// this many lines hold both.
constexpr std::int64_t kAccessibleLines = 4096;

// UTF-16 units before character i.
qsizetype unitsBefore(const plat::ViewLineText& t, std::size_t i) {
    qsizetype n = 0;
    for (std::size_t k = 0; k < i && k < t.size(); ++k) n += t.chars[k] > 0xFFFF ? 2 : 1;
    return n;
}
}  // namespace

TOvcFileViewer::AccLines TOvcFileViewer::accLines() const {
    const std::int64_t known = knownLines();
    if (!model_.isOpen() || known == 0) return {};
    const std::int64_t viewFirst = std::clamp<std::int64_t>(top_, 0, known - 1);
    const std::int64_t viewEnd = std::min(viewFirst + visibleRows() + 1, known);
    const std::int64_t caret = std::clamp<std::int64_t>(caret_.line, 0, known - 1);
    const std::int64_t first = std::min(viewFirst, caret), end = std::max(viewEnd, caret + 1);
    if (end - first <= kAccessibleLines) return {first, end, end, end};
    // Far apart: the caret's line and the view, whatever lies between left out.
    if (caret < viewFirst) return {caret, caret + 1, viewFirst, viewEnd};
    return {viewFirst, viewEnd, caret, caret + 1};
}

// A change of the offered lines by scrolling or moving the caret is noticed when this is called,
// by comparison with the lines of the last call. That is why a const method updates the counter.
std::uint64_t TOvcFileViewer::accGeneration() const {
    // Other lines offered: offsets are counted afresh.
    const AccLines now = accLines();
    if (!(now == accOffered_)) {
        accOffered_ = now;
        ++accGeneration_;
    }
    return accGeneration_;
}

// The index counts the offered lines, not the lines of the file; outside them the text is empty.
QString TOvcFileViewer::accLineText(std::int64_t index) const {
    const AccLines offered = accLines();
    if (index < 0 || index >= offered.count()) return {};
    const plat::ViewLineText t = const_cast<TOvcFileViewer*>(this)->lineText(offered.lineOf(index));
    return QString::fromUcs4(t.chars.data(), static_cast<qsizetype>(t.size()));
}

plat::LinePlace TOvcFileViewer::accPlace(Pos p) const {
    const AccLines offered = accLines();
    const std::int64_t count = offered.count();
    if (count == 0) return {0, 0};
    auto* self = const_cast<TOvcFileViewer*>(this);
    const std::int64_t run0 = offered.end0 - offered.first0;
    std::int64_t k = -1;
    if (p.line >= offered.first0 && p.line < offered.end0) k = p.line - offered.first0;
    else if (p.line >= offered.first1 && p.line < offered.end1) k = run0 + (p.line - offered.first1);
    if (k < 0) {
        // A line not offered: the start of the next line offered, else the end of the last.
        if (p.line < offered.first0) return {0, 0};
        if (p.line < offered.first1 && offered.end1 > offered.first1) return {run0, 0};
        const plat::ViewLineText t = self->lineText(offered.lineOf(count - 1));
        return {count - 1, unitsBefore(t, t.size())};
    }
    const plat::ViewLineText t = self->lineText(p.line);
    return {k, unitsBefore(t, t.charFromColumn(p.col))};
}

TOvcFileViewer::Pos TOvcFileViewer::posOfPlace(plat::LinePlace p) const {
    const AccLines offered = accLines();
    if (offered.count() == 0) return {};
    const std::int64_t line = offered.lineOf(std::clamp<std::int64_t>(p.line, 0, offered.count() - 1));
    const plat::ViewLineText t = const_cast<TOvcFileViewer*>(this)->lineText(line);
    std::size_t i = 0;
    // Counts UTF-16 units up to the column. A column between the two halves of a surrogate pair
    // ends after the whole character.
    for (qsizetype units = 0; i < t.size() && units < p.column; ++i) units += t.chars[i] > 0xFFFF ? 2 : 1;
    return {line, t.colOf[i]};
}

void TOvcFileViewer::accSetSelection(plat::LinePlace anchor, plat::LinePlace caret) {
    if (busy_ || !model_.isOpen()) return;
    // Both places are read against the lines offered now, before the caret changes them.
    const Pos a = posOfPlace(anchor), c = posOfPlace(caret);
    anchor_ = a;
    caret_ = c;
    wantedCol_ = caret_.col;
    showCaret();
}

QRect TOvcFileViewer::accCharRect(plat::LinePlace p) const {
    const Pos at = posOfPlace(p);
    const plat::ViewLineText t = const_cast<TOvcFileViewer*>(this)->lineText(at.line);
    const std::size_t i = t.charFromColumn(at.col);
    // A character as wide as its columns; the line's end one column wide.
    const std::int64_t cols = i < t.size() ? t.colOf[i + 1] - t.colOf[i] : 1;
    const QRectF r(xOfColumn(at.col), static_cast<qreal>(at.line - top_) * lineHeight_, static_cast<qreal>(cols) * charWidth_,
                   lineHeight_);
    // Rounded outwards to whole pixels and moved from the viewport's coordinates to the widget's;
    // accPlaceAt takes the same shift off again.
    return r.toAlignedRect().translated(viewport()->pos());
}

plat::LinePlace TOvcFileViewer::accPlaceAt(QPoint widgetPoint) const {
    return accPlace(const_cast<TOvcFileViewer*>(this)->posAt(widgetPoint - viewport()->pos()));
}

// Moves the view by the least needed and leaves the caret, the selection and left_ alone.
void TOvcFileViewer::accScrollTo(plat::LinePlace p) {
    if (busy_ || !model_.isOpen()) return;
    const Pos at = posOfPlace(p);
    const int rows = visibleRows();
    if (at.line < top_) setTop(at.line);
    else if (at.line >= top_ + rows) setTop(at.line - rows + 1);
}

// --- painting ----------------------------------------------------------------------------------

void TOvcFileViewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    if (!model_.isOpen()) return;
    p.setFont(textFont_);
    const QFontMetrics fm(textFont_);
    const int ascent = fm.ascent();
    // One row and one column more than fit whole, for those cut off at the edges.
    const int rows = visibleRows() + 1, cols = visibleColumns() + 1;
    const bool sel = hasSelection();
    const Pos s = selStart(), e = selEnd();
    const QColor text = Qt::black, hiText = pal.color(QPalette::HighlightedText), hiBack = pal.color(QPalette::Highlight);
    const std::int64_t known = knownLines();
    const std::int64_t widestBefore = widest_;
    for (int r = 0; r < rows; ++r) {
        const std::int64_t line = top_ + r;
        if (line >= known) break;
        const plat::ViewLineText t = lineText(line);
        widest_ = std::max(widest_, t.width());
        const int y = r * lineHeight_;
        std::int64_t c0 = 0, c1 = 0;  // selected columns of this line
        if (sel && line >= s.line && line <= e.line) {
            c0 = line == s.line ? s.col : 0;
            c1 = line == e.line ? e.col : t.width() + 1;  // a selected line end shows as one column
            // The band is cut to the visible columns before it becomes pixels, so a very long line
            // does not ask for a huge rectangle.
            const std::int64_t v0 = std::max(c0, left_), v1 = std::min(c1, left_ + cols);
            if (v1 > v0)
                p.fillRect(QRectF(xOfColumn(v0), y, static_cast<qreal>(v1 - v0) * charWidth_, lineHeight_), hiBack);
        }
        // Runs of characters in one colour; each character at its own column,
        // those outside Latin-1 drawn one by one so that a font's wider glyph
        // cannot push the others out of their columns.
        const std::size_t i0 = t.charAtColumn(left_), i1 = t.charFromColumn(left_ + cols);
        std::size_t i = i0;
        while (i < i1) {
            // On a line without selection c0 and c1 are both 0, so no character passes the test.
            const bool selected = t.colOf[i] >= c0 && t.colOf[i] < c1;
            // A tab has nothing to draw; its selected background is already filled above.
            if (t.chars[i] == U'\t') {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            if (t.chars[i] < 0x100)
                while (j < i1 && t.chars[j] < 0x100 && t.chars[j] != U'\t' && (t.colOf[j] >= c0 && t.colOf[j] < c1) == selected) ++j;
            p.setPen(selected ? hiText : text);
            const QString run = QString::fromUcs4(t.chars.data() + i, static_cast<qsizetype>(j - i));
            p.drawText(QPointF(xOfColumn(t.colOf[i]), y + ascent), run);
            i = j;
        }
    }
    if (hasFocus() && caret_.line >= top_ && caret_.line < top_ + rows && caret_.col >= left_ && caret_.col <= left_ + cols)
        p.fillRect(QRectF(std::floor(xOfColumn(caret_.col)) - 1, static_cast<qreal>(caret_.line - top_) * lineHeight_, 2,
                          lineHeight_),
                   Qt::black);
    // A wider line came into view, so the horizontal range has to grow; otherwise painting leaves
    // the bars alone.
    if (widest_ > widestBefore) updateScrollBars();
}
