#pragma once
// Sorting the rows of a result grid by one column, read as text, as a number
// or as a date, up or down. Whole rows move, objects (exact paths, marks)
// with them; rows outside First..Last (the header above all) stay put.
//
// Each row's key is read once into a key array, which alone is reordered;
// the grid is then rewritten once in the new order. The order of rows with
// equal keys is the one the partition scheme below gives (middle pivot,
// exchange on equal keys), and text ranges of at most 5 rows are bubble
// sorted, which keeps equal rows as they were.
#include <cstdint>
#include <string_view>

class TStringGrid;
namespace plat {
class GridModel;
}

// Callers pass First = 1 and Last = RowCount() - 1. A range of fewer than two
// rows leaves the grid as it is; a range outside the grid throws
// std::out_of_range.
void SortGridByText(TStringGrid& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending);
void SortGridByNumber(TStringGrid& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending);
void SortGridByDate(TStringGrid& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending);
// Keys are the rows' objects' sizes in bytes, whatever the cells show: the
// largest first for every size when descending.
void SortGridBySize(TStringGrid& Grid, std::int64_t First, std::int64_t Last, bool Descending);
// The same, but a row whose cell in Col holds a word in place of a size (it
// starts with a letter, as "DELETED" does) orders after every size, by that
// word read as text: descending, such rows come first.
void SortGridBySizeOrWord(TStringGrid& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending);

// The same on the grid's model, for work without a view.
void SortGridByText(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending);
void SortGridByNumber(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending);
void SortGridByDate(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending);
void SortGridBySize(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, bool Descending);
void SortGridBySizeOrWord(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col,
                          bool Descending);

// A cell text as a number: the locale's thousands separators dropped, the rest
// read with the locale's decimal separator (blanks around it allowed). Any
// text that does not read as a number, the empty one included, is 0.
double ParseNumber(std::string_view Text);

// A cell text as a date value: days since 30 December 1899, so 1 January 1900
// is 2. The text is read in the locale's short date format (four-digit
// years); an empty or unreadable text is 1 January 1900.
double ParseDate(std::string_view Text);
// The same reader for a text that must be a date (a date field): false, and
// Value untouched, when the text is no date, the empty one included.
bool TryParseDate(std::string_view Text, double& Value);
