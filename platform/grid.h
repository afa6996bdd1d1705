#pragma once
// The string grid of the scanning windows, the browser and the statistics
// window: cells addressed (column, row), row 0 the fixed header row, a row
// count that includes it, an object per row (what the row stands for and its
// mark), column widths and the selected row.
//
// Storage is one shared line per row (the cells joined by TAB, a long piece
// of it shared with other rows) and a small object, behind a table model; the view asks only for the cells it paints,
// so a million rows fill in a fraction of a second and scroll smoothly.
#include <QAbstractTableModel>
#include <QImage>
#include <QTableView>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rowtext.h"
#include "platform/sharedtext.h"

namespace plat {

// What a row stands for: the exact path of its file or folder (the cells may
// show it lower-cased or marked; this is what marking, deleting and browsing
// use), the size in bytes counted for it, and its mark with what the mark
// counted.
struct GridObject {
    SharedText folder;  // exact Windows folder ("C:\" or "C:\DIR"), shared by the rows of one folder
    SharedText name;    // exact name in that folder; empty when the row stands for the folder itself
    std::int64_t size = 0;
    std::int64_t markCounted = -1;  // the bytes the mark counted; -1: nothing (the file was gone)
    // One word for both: a million rows are 8 MB smaller.
    std::uint64_t markOrder : 63 = 0;  // when the row was marked, counting up
    bool marked : 1 = false;

    bool empty() const { return folder.empty() && name.empty(); }
    // Folder and name as one Windows path (no second "\" after a root).
    std::string path() const;
};

static_assert(sizeof(GridObject) == 40, "a grid row's object stays five words");

struct GridRow {
    RowText text;  // the cells, joined by TAB
    GridObject object;
};

// A cell text never holds a TAB (the row's separator): one given in a cell is
// stored as U+F009, the private-use form names use for characters a Windows
// name cannot hold.
std::string gridCellText(std::string_view text);

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    std::int64_t colCount() const { return colCount_; }
    void setColCount(std::int64_t n);
    std::int64_t rowCount() const { return static_cast<std::int64_t>(rows_.size()); }
    void setRowCount(std::int64_t n);

    std::string cell(std::int64_t col, std::int64_t row) const;
    void setCell(std::int64_t col, std::int64_t row, std::string_view text);
    // Field k (1-based) of a TAB-separated line fills column k - 1.
    void setRowLine(std::int64_t row, RowText line, GridObject object = {});
    const GridRow& row(std::int64_t r) const { return rows_.at(static_cast<std::size_t>(r)); }
    const GridObject& object(std::int64_t row) const { return rows_.at(static_cast<std::size_t>(row)).object; }
    void setObject(std::int64_t row, GridObject object);
    void setMarked(std::int64_t row, bool marked);
    // f(row, object) may change the objects of rows first..last; one change
    // signal for the range: marking a million rows keeps the view's selection.
    template <class F>
    void updateObjects(std::int64_t first, std::int64_t last, F f) {
        if (first > last) return;
        checkRow(first);
        checkRow(last);
        for (std::int64_t r = first; r <= last; ++r) f(r, rows_[static_cast<std::size_t>(r)].object);
        rowsChangedNow(first, last);
    }

    // Rows 1.. become the given rows, in order, followed by blank rows up to
    // a row count of n: a million rows handed over without a move each.
    // Only into a grid whose rows under the header are all blank (false, and
    // nothing taken, otherwise).
    bool takeRows(std::deque<GridRow>& rows, std::int64_t n);

    void swapRows(std::int64_t a, std::int64_t b);
    void moveRow(std::int64_t from, std::int64_t to);
    // Rows first .. first + n - 1 take, in order, the rows whose numbers stand
    // in sourceRows (a permutation of that same range).
    void permuteRows(std::int64_t first, const std::vector<std::int64_t>& sourceRows);

    // Bulk changes between the two send one reset to the view instead of a
    // signal per change. Nested calls count.
    void beginUpdate();
    void endUpdate();

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void checkRow(std::int64_t row) const;
    void dropRowsFrom(std::int64_t n);
    void rowsChangedNow(std::int64_t first, std::int64_t last);

    // Blocks rather than one array: growing never copies the rows, and a
    // million rows need no second million while they are filled in.
    std::deque<GridRow> rows_;
    std::int64_t colCount_ = 5;
    int updating_ = 0;
};

// The mark shown in a marked row's mark cell: 16 x 16, drawn in code on
// purple (0x800080), which is transparent.
const QImage& markGlyph();

}  // namespace plat

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    plat::GridModel& gridModel() { return model_; }
    const plat::GridModel& gridModel() const { return model_; }

    std::int64_t ColCount() const { return model_.colCount(); }
    void setColCount(std::int64_t n);
    std::int64_t RowCount() const { return model_.rowCount(); }  // with the header row
    void setRowCount(std::int64_t n) { model_.setRowCount(n); }
    std::int64_t FixedRows() const { return 1; }

    std::string Cells(std::int64_t col, std::int64_t row) const { return model_.cell(col, row); }
    void setCells(std::int64_t col, std::int64_t row, std::string_view text) { model_.setCell(col, row, text); }
    void setRowLine(std::int64_t row, plat::RowText line, plat::GridObject object = {}) {
        model_.setRowLine(row, std::move(line), std::move(object));
    }
    const plat::GridObject& Objects(std::int64_t row) const { return model_.object(row); }
    void setObjects(std::int64_t row, plat::GridObject object) { model_.setObject(row, std::move(object)); }

    int ColWidths(std::int64_t col) const;
    void setColWidths(std::int64_t col, int width);
    // The width a column needs for a cell to show this text whole: the text
    // in the grid's font with the style's margins and the grid line.
    int ColWidthFor(const QString& text) const;

    // The selected row: 1 (the first row under the header) until one is chosen.
    std::int64_t Row() const;
    void setRow(std::int64_t row);

    // The column whose cell shows the glyph in a marked row (the text moved
    // 16 pixels right of where it stands otherwise); -1: none.
    std::int64_t MarkColumn() const { return markColumn_; }
    void setMarkColumn(std::int64_t col);

    void BeginUpdate() { model_.beginUpdate(); }
    void EndUpdate() { model_.endUpdate(); }

signals:
    void dblClick();
    // A double click, with the row under the mouse (0 when it was on no row).
    void dblClickRow(std::int64_t row);
    // A key released (an auto-repeated release is not one).
    void keyUp(int key);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    plat::GridModel model_;
    std::vector<int> savedWidths_;
    std::int64_t markColumn_ = -1;
};
