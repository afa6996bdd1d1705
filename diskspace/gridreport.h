#pragma once
// The printed report of a result grid: the title, the "Printed : " line, two
// empty lines, then every row from the header down with each cell in a field
// of (column width in pixels div 6) characters, padded with blanks and never
// cut, followed by one blank. The lines are built here and written by the
// printer service to the printer the print dialog chose, in a font made to
// fit the widest of them.
#include <QDateTime>
#include <cstdint>
#include <string>
#include <vector>

class TStringGrid;
namespace plat {
class GridModel;
}

// Field widths in characters: each column's width in pixels div 6.
std::vector<int> GridReportFieldWidths(const TStringGrid& Grid);
// "Printed : " + the date in the locale's short format + two blanks + the time.
std::string GridReportPrintedLine(const QDateTime& When);
// One row: every cell left-justified in its field, padded with blanks on the
// right (a longer text is kept whole), then one blank.
std::string GridReportRowLine(const plat::GridModel& Grid, std::int64_t Row, const std::vector<int>& FieldWidths);

// The widest line of the report (the title, the printed line, the rows), in
// characters, its blanks at the end not counted.
std::int64_t GridReportWidestLine(const plat::GridModel& Grid, const std::vector<int>& FieldWidths,
                                  const std::string& Title);

// Prints the grid on the current printer (the caller ran the print dialog).
// A failure to open the report, to write its first two lines or a row shows
// ReportPrintError once; the rows written before stay in the job, and the job
// is closed in every case.
void PrintGrid(TStringGrid& Grid, const std::string& Title);
// The error box "Error printing report ... quitting" (no beep).
void ReportPrintError();
