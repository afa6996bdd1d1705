/*
 * Keeps a grid's rows as TAB-joined lines with one object each and shows them through Qt's table
 * view. Grid row 0 is the header, so grid row r is row r - 1 in Qt's terms, and the conversion is
 * made wherever the two meet. Changes go through the model, which checks the row, alters its deque
 * and signals the view; between beginUpdate and endUpdate those signals are held back and one
 * reset stands for them. The view fetches texts while painting, a delegate draws the mark cell,
 * and column widths are carried over each reset.
 */
#include "platform/grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <stdexcept>

#include "platform/codec.h"

namespace plat {

namespace {
// U+F009 in UTF-8: how a TAB inside a cell is kept.
constexpr std::string_view kTabStandIn = "\xEF\x80\x89";

// When the view starts at scratch's own buffer, the string itself is returned, which spares a
// second copy of the text.
std::string field(const RowText& line, std::int64_t col) {
    std::string scratch;
    const std::string_view cell = line.field(col, scratch);
    if (cell.data() == scratch.data()) return scratch;
    return std::string(cell);
}
}  // namespace

// Folder "C:\" and name "A.TXT" give "C:\A.TXT"; "C:\DIR" gives "C:\DIR\A.TXT". With an empty name
// the folder is returned as it stands.
std::string GridObject::path() const {
    std::string p = folder.str();
    if (name.empty()) return p;
    if (!p.empty() && p.back() != '\\') p += '\\';
    p += name.view();
    return p;
}

// A TAB grows from one byte to three, so "a", TAB, "b" comes out five bytes long; the reserve is
// only a starting size.
std::string gridCellText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t') out += kTabStandIn;
        else out += c;
    }
    return out;
}

// Starts with the header and one blank row, the least setRowCount allows. Code that reads rows_[0]
// relies on the header being there.
GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent), rows_(2) {}

// Goes through dropRowsFrom so that a large grid gets the ordered release too, which the deque's
// own destructor would not give.
GridModel::~GridModel() { dropRowsFrom(0); }

// Removes the rows from n on. Texts of their own allocation are released in
// the order they lie in memory: a million rows filled in another order would
// otherwise free their memory by jumping all over it, which takes far longer.
// Pooled texts only count down their block and go in row order.
void GridModel::dropRowsFrom(std::int64_t n) {
    // A negative n counts as 0 and drops the header as well; only the destructor asks for that.
    const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
    if (from >= rows_.size()) return;
    // Up to 1000 rows skip the gathering and sorting and are simply cut off by the resize.
    if (rows_.size() - from > 1000) {
        std::vector<SharedText> texts;
        for (std::size_t r = from; r < rows_.size(); ++r) {
            GridRow& row = rows_[r];
            // The shared pieces are few and stay while other rows hold them.
            if (!row.text.own().isPooled()) {
                // Moved out of the row, so that the entry in texts is what still holds the piece
                // when the list is cleared.
                RowText text = std::move(row.text);
                texts.push_back(text.own());
            }
            if (!row.object.name.isPooled()) texts.push_back(std::move(row.object.name));
        }
        std::sort(texts.begin(), texts.end(),
                  [](const SharedText& a, const SharedText& b) { return a.address() < b.address(); });
        // Released here, ahead of the resize, which then has only the emptied rows and their
        // folders left to let go.
        texts.clear();
    }
    rows_.resize(from);
}

// Row 0 passes, so callers can write the header through the same methods. The rowCount() used here
// includes the header, unlike the overload that takes a parent.
void GridModel::checkRow(std::int64_t row) const {
    if (row < 0 || row >= rowCount()) throw std::out_of_range("Grid index out of range");
}

// Takes grid rows, both ends included. For 0..3 the header signal goes out first, then first
// becomes 1 and Qt's rows 0..2 are reported; for 0..0 only the header signal is sent.
void GridModel::rowsChangedNow(std::int64_t first, std::int64_t last) {
    // The reset already begun by beginUpdate will make the view read everything again.
    if (updating_) return;
    if (first == 0) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(colCount_) - 1);
    first = std::max<std::int64_t>(first, 1);
    if (last >= first && colCount_ > 0)
        emit dataChanged(index(static_cast<int>(first - 1), 0),
                         index(static_cast<int>(last - 1), static_cast<int>(colCount_ - 1)));
}

// Only the number of columns shown changes. The row lines are left alone, so cells beyond a
// smaller count are kept and show again when it grows.
void GridModel::setColCount(std::int64_t n) {
    if (n < 1) n = 1;
    // Qt numbers columns with int.
    if (n > INT32_MAX) throw std::out_of_range("Grid column count out of range");
    if (n == colCount_) return;
    if (!updating_) beginResetModel();
    colCount_ = n;
    if (!updating_) endResetModel();
}

void GridModel::setRowCount(std::int64_t n) {
    // Never fewer than the header row and one row under it.
    if (n < 2) n = 2;
    // Qt counts the rows without the header in an int, so n - 1 is what has to fit.
    if (n - 1 > INT32_MAX) throw std::out_of_range("Grid row count out of range");
    const std::int64_t old = rowCount();
    if (n == old) return;
    // A reset is already open here, so no insert or remove signals may be sent inside it.
    if (updating_) {
        if (n < old) dropRowsFrom(n);
        else rows_.resize(static_cast<std::size_t>(n));
        return;
    }
    if (n > old) {
        // Going from 2 to 5 adds grid rows 2..4, which are Qt's rows 1..3: old - 1 to n - 2.
        beginInsertRows(QModelIndex(), static_cast<int>(old - 1), static_cast<int>(n - 2));
        rows_.resize(static_cast<std::size_t>(n));
        endInsertRows();
    } else {
        // Going from 5 to 3 drops grid rows 3..4, which are Qt's rows 2..3: n - 1 to old - 2.
        beginRemoveRows(QModelIndex(), static_cast<int>(n - 1), static_cast<int>(old - 2));
        dropRowsFrom(n);
        endRemoveRows();
    }
}

// The column is checked only for being negative; it is not held against colCount_.
std::string GridModel::cell(std::int64_t col, std::int64_t row) const {
    checkRow(row);
    if (col < 0) throw std::out_of_range("Grid index out of range");
    return field(rows_[static_cast<std::size_t>(row)].text, col);
}

// Splits the line at its TABs, replaces one cell and joins it again. Setting column 3 of "a", "b"
// to "x" gives a, b, an empty cell and x; setting column 1 to an empty text leaves just "a". Each
// call rebuilds the whole line, so setRowLine is the cheaper way to fill a row.
void GridModel::setCell(std::int64_t col, std::int64_t row, std::string_view text) {
    checkRow(row);
    if (col < 0) throw std::out_of_range("Grid index out of range");
    GridRow& r = rows_[static_cast<std::size_t>(row)];
    // The views in cells point into this copy, so it must live until the line is joined again.
    const std::string whole = r.text.str();
    const std::string_view line = whole;
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (line.empty()) cells.clear();
    // Columns between the old end of the line and col come in as empty cells, which keeps the new
    // text in its right place.
    if (static_cast<std::int64_t>(cells.size()) <= col) cells.resize(static_cast<std::size_t>(col + 1));
    // Held in a named string because cells keeps only a view of it until the join.
    const std::string cellText = gridCellText(text);
    cells[static_cast<std::size_t>(col)] = cellText;
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) joined += '\t';
        joined += cells[i];
    }
    r.text = SharedText(joined);
    rowsChangedNow(row, row);
}

// Replaces the object along with the text: a call without one clears the row's path, size and
// mark.
void GridModel::setRowLine(std::int64_t row, RowText line, GridObject object) {
    checkRow(row);
    GridRow& r = rows_[static_cast<std::size_t>(row)];
    r.text = std::move(line);
    r.object = std::move(object);
    rowsChangedNow(row, row);
}

bool GridModel::takeRows(std::deque<GridRow>& rows, std::int64_t n) {
    // Leaves room for the header and every row given: three rows with n = 2 make a count of 4,
    // with n = 10 they are followed by six blank rows.
    n = std::max<std::int64_t>(n, static_cast<std::int64_t>(rows.size()) + 1);
    n = std::max<std::int64_t>(n, 2);
    if (n - 1 > INT32_MAX) throw std::out_of_range("Grid row count out of range");
    for (std::size_t r = 1; r < rows_.size(); ++r) {
        const GridRow& row = rows_[r];
        // The object's empty() looks at folder and name only, so the mark has to be asked for
        // separately.
        if (!row.text.empty() || !row.object.empty() || row.object.marked) return false;
    }
    if (!updating_) beginResetModel();
    // The header is set aside and put back in front after the swap. Since rows_ was cleared first,
    // the caller's deque ends up empty.
    GridRow header = std::move(rows_[0]);
    rows_.clear();
    rows_.swap(rows);
    rows_.push_front(std::move(header));
    // Can only add blank rows, as n was raised above to at least the rows given plus the header.
    rows_.resize(static_cast<std::size_t>(n));
    if (!updating_) endResetModel();
    return true;
}

// The mark is part of the object, so it is replaced too.
void GridModel::setObject(std::int64_t row, GridObject object) {
    checkRow(row);
    rows_[static_cast<std::size_t>(row)].object = std::move(object);
    rowsChangedNow(row, row);
}

// Changes the flag alone; markOrder and markCounted keep their values and are the caller's to set.
void GridModel::setMarked(std::int64_t row, bool marked) {
    checkRow(row);
    rows_[static_cast<std::size_t>(row)].object.marked = marked;
    rowsChangedNow(row, row);
}

void GridModel::swapRows(std::int64_t a, std::int64_t b) {
    checkRow(a);
    checkRow(b);
    if (a == b) return;
    std::swap(rows_[static_cast<std::size_t>(a)], rows_[static_cast<std::size_t>(b)]);
    // Two signals, since the rows may lie far apart. The view learns only that contents changed,
    // so its selection stays at the row number and does not follow the row.
    rowsChangedNow(a, a);
    rowsChangedNow(b, b);
}

void GridModel::moveRow(std::int64_t from, std::int64_t to) {
    checkRow(from);
    checkRow(to);
    if (from == to) return;
    auto it = rows_.begin();
    // With A B C D in rows 1..4, moving 1 to 3 gives B C A D, and moving 3 to 1 gives C A B D.
    // Every row between the two shifts by one, hence the signal for the whole range.
    if (from < to) std::rotate(it + from, it + from + 1, it + to + 1);
    else std::rotate(it + to, it + from, it + from + 1);
    rowsChangedNow(std::min(from, to), std::max(from, to));
}

void GridModel::permuteRows(std::int64_t first, const std::vector<std::int64_t>& sourceRows) {
    const std::int64_t n = static_cast<std::int64_t>(sourceRows.size());
    if (n == 0) return;
    checkRow(first);
    checkRow(first + n - 1);
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    // All numbers are checked before any row moves, so a bad list leaves the grid as it was. n
    // numbers within the range and none twice must be a permutation, and that is what makes every
    // cycle below close.
    for (std::int64_t s : sourceRows) {
        if (s < first || s >= first + n || seen[static_cast<std::size_t>(s - first)])
            throw std::invalid_argument("Grid rows: not a permutation of the range");
        seen[static_cast<std::size_t>(s - first)] = true;
    }
    // In place, one cycle of the permutation at a time: no second copy of the rows.
    std::vector<bool> placed(static_cast<std::size_t>(n), false);
    for (std::int64_t start = 0; start < n; ++start) {
        if (placed[static_cast<std::size_t>(start)]) continue;
        // Lifting out the first row of a cycle leaves a gap that the next source row fills. With A
        // B C in rows 1..3 and sources 3, 1, 2: A is held, C goes to row 1, B to row 3, and A into
        // row 2, giving C A B.
        GridRow held = std::move(rows_[static_cast<std::size_t>(first + start)]);
        std::int64_t pos = start;
        while (true) {
            placed[static_cast<std::size_t>(pos)] = true;
            const std::int64_t from = sourceRows[static_cast<std::size_t>(pos)] - first;
            // The cycle is back at its start, whose row was lifted out, so the held one goes in. A
            // row that stays in place gets here at once.
            if (from == start) {
                rows_[static_cast<std::size_t>(first + pos)] = std::move(held);
                break;
            }
            rows_[static_cast<std::size_t>(first + pos)] = std::move(rows_[static_cast<std::size_t>(first + from)]);
            pos = from;
        }
    }
    rowsChangedNow(first, first + n - 1);
}

// Only the outermost call opens the reset. Qt needs it closed again, so each call must be paired
// with endUpdate, also when the work between them throws.
void GridModel::beginUpdate() {
    if (updating_++ == 0) beginResetModel();
}

void GridModel::endUpdate() {
    // A call without a matching beginUpdate does nothing, so the count cannot fall below zero.
    if (updating_ == 0) return;
    if (--updating_ == 0) endResetModel();
}

// Qt's own count, without the header. A valid parent is a cell, and cells of a table have no
// children.
int GridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(rows_.size() - 1);
}

int GridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(colCount_);
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const std::size_t r = static_cast<std::size_t>(index.row()) + 1;
    if (r >= rows_.size()) return {};
    // The text may be a view into scratch, so scratch has to outlive the conversion.
    std::string scratch;
    return toQ(rows_[r].text.field(index.column(), scratch));
}

// The column titles are the cells of grid row 0; the vertical header gets no text.
QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    std::string scratch;
    return toQ(rows_[0].text.field(section, scratch));
}

// Drawn on the first call and kept, so later calls return the same image.
const QImage& markGlyph() {
    static const QImage glyph = [] {
        constexpr QRgb kTransparent = 0xFF800080;
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(kTransparent);
        {
            // A red cross, without antialiasing: every pixel either the
            // cross or the transparent purple.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(QColor(0xC0, 0, 0), 3, Qt::SolidLine, Qt::SquareCap));
            p.drawLine(4, 4, 11, 11);
            p.drawLine(11, 4, 4, 11);
        }
        // Clears the pixels that still have exactly the background colour. This works because the
        // cross has hard edges: blended ones would miss the comparison and stay purple.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == kTransparent) img.setPixel(x, y, 0);
        return img;
    }();
    return glyph;
}

}  // namespace plat

namespace {

// Draws a marked row's mark cell: the cell as the grid draws it without its
// text, the glyph at (left + 2, top + 2), and the text 16 pixels further right.
class MarkDelegate : public QStyledItemDelegate {
public:
    explicit MarkDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const std::int64_t row = static_cast<std::int64_t>(index.row()) + 1;
        // A mark column of -1 matches no cell, and the row count is tested before Objects, which
        // throws for a row out of range.
        if (index.column() != grid_->MarkColumn() || row >= grid_->RowCount() || !grid_->Objects(row).marked) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text gone the style still draws the cell's background and selection, and the
        // text can be placed by hand afterwards.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : grid_->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        painter->drawImage(QPoint(opt.rect.left() + 2, opt.rect.top() + 2), plat::markGlyph());

        // Put back before the text rectangle is asked for, so the style lays it out as for an
        // ordinary cell.
        opt.text = text;
        QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        textRect.setLeft(textRect.left() + 16);
        const bool selected = opt.state & QStyle::State_Selected;
        // The painter goes on to other cells, so the font and pen set here must not leak into
        // them.
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    TStringGrid* grid_;
};

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent) {
    // Has to come before the connections below: setModel gives the view a new selection model, and
    // connecting first would leave the handler on the old one.
    setModel(&model_);
    // The view does not take ownership of a delegate; the grid as parent is what frees it.
    setItemDelegate(new MarkDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    // No fixed column; rows of one height, so a million rows cost nothing to lay out.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(64);
    // Column widths are the programs' own: a narrow one stays as narrow as asked.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A model reset (bulk fill, new column count) would give every column the
    // default width again: the widths outlive it.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        savedWidths_.clear();
        for (int c = 0; c < horizontalHeader()->count(); ++c) savedWidths_.push_back(horizontalHeader()->sectionSize(c));
    });
    // Connected after setModel, so it runs after the header's own handling of the reset. Columns
    // that are new keep the default width, and saved widths beyond the new count are passed over.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        for (int c = 0; c < horizontalHeader()->count() && c < static_cast<int>(savedWidths_.size()); ++c)
            horizontalHeader()->resizeSection(c, savedWidths_[static_cast<std::size_t>(c)]);
    });
    // A row selected without a click or a key (a screen reader selects through
    // the accessible table, which leaves the current index alone) becomes the
    // current row as a click makes it: the windows act on the current row.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                // A change that only deselects names no row to move to.
                if (selected.isEmpty()) return;
                const int row = selected.first().top();
                const QModelIndex cur = currentIndex();
                if (cur.isValid() && selectionModel()->isRowSelected(cur.row(), QModelIndex())) return;
                const int col = cur.isValid() ? cur.column() : 0;
                // NoUpdate moves the current index without touching the selection, so this handler
                // does not set itself off again. The column stays as it was, or is 0 when there
                // was no current cell.
                selectionModel()->setCurrentIndex(model_.index(row, col), QItemSelectionModel::NoUpdate);
            });
}

void TStringGrid::setColCount(std::int64_t n) { model_.setColCount(n); }

int TStringGrid::ColWidths(std::int64_t col) const {
    if (col < 0 || col >= ColCount()) throw std::out_of_range("Grid index out of range");
    return horizontalHeader()->sectionSize(static_cast<int>(col));
}

void TStringGrid::setColWidths(std::int64_t col, int width) {
    if (col < 0 || col >= ColCount()) throw std::out_of_range("Grid index out of range");
    horizontalHeader()->resizeSection(static_cast<int>(col), std::max(width, 0));
}

// Lets the style measure an item just as it would for painting. The 16 pixels by which a marked
// row's text is shifted are not included.
int TStringGrid::ColWidthFor(const QString& text) const {
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.text = text;
    // Without this flag the style takes the item to have no text and leaves it out of the width.
    opt.features |= QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const int content = style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), this).width();
    return content + (showGrid() ? 1 : 0);
}

std::int64_t TStringGrid::Row() const {
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? static_cast<std::int64_t>(cur.row()) + 1 : 1;
}

void TStringGrid::setRow(std::int64_t row) {
    // The header cannot be selected, so the range is 1 to RowCount() - 1.
    if (row < 1 || row >= RowCount()) throw std::out_of_range("Grid index out of range");
    const QModelIndex idx = model_.index(static_cast<int>(row - 1), 0);
    setCurrentIndex(idx);
    selectRow(static_cast<int>(row - 1));
}

// The value is not checked, as a column that does not exist matches no cell. The whole viewport is
// repainted because the glyph may move in every marked row.
void TStringGrid::setMarkColumn(std::int64_t col) {
    markColumn_ = col;
    viewport()->update();
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    // Found before either signal goes out, so dblClickRow reports the row that was hit even if a
    // dblClick handler changes the grid.
    const QModelIndex under = indexAt(event->position().toPoint());
    emit dblClick();
    emit dblClickRow(under.isValid() ? static_cast<std::int64_t>(under.row()) + 1 : 0);
}

void TStringGrid::keyReleaseEvent(QKeyEvent* event) {
    QTableView::keyReleaseEvent(event);
    if (!event->isAutoRepeat()) emit keyUp(event->key());
}
