#pragma once
// The scan behind the files-in-a-range-of-dates window, without widgets: the
// walk with this window's file step, the date test, and each hit's grid row
// and result line. The window and the benchmark both run this code.
//
// Dates are compared as days: the start and end texts are converted once,
// when the scan starts, into the packed DOS form of their day; each file's
// stamp is compared by the date half of its packed DOS value (the local
// calendar day), so no text is made or read per file. Texts are made for the
// hits only, from a table by day.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diskspace/dupscan.h"
#include "platform/findfile.h"
#include "platform/grid.h"
#include "platform/sharedtext.h"
#include "platform/localtimes.h"
#include "platform/walk.h"

namespace datescan {

// rgWhat: the time stamp compared.
enum class Stamp { Accessed, Created, Modified };
// rgWhen: the rule.
enum class Rule { OnOrBefore, Between, OnOrAfter };

// The choices that stay open to change during a scan. The window copies each
// change in here; the scan reads the stamp and the rule for each file and the
// pattern for each folder, and never reads a widget.
struct LiveOptions {
    Stamp stamp = Stamp::Accessed;
    Rule rule = Rule::Between;
    std::string pattern = "*.*";
};

// The start and end dates as the scan's start converted them: date values
// (days since 30 December 1899, as ParseDate gives them); none where the
// field held no date.
struct DateRange {
    std::optional<double> start, end;
};

// The chosen stamp of a file as a FILETIME.
std::int64_t StampTime(const TWin32FindData& findData, Stamp stamp);
// The chosen stamp of a file as a packed DOS date-time of local time; 0 when
// it is not recorded (or lies outside 1980..2107).
std::int32_t StampOf(const TWin32FindData& findData, Stamp stamp);

// The date test, compiled once for a scan.
class DateTest {
public:
    explicit DateTest(const DateRange& range);
    // An empty stamp (0) is in range exactly under "On or Before"; a rule
    // whose date did not convert finds nothing.
    bool passes(std::int32_t dosDateTime, Rule rule) const;

private:
    // The date half of a packed DOS value orders days as the calendar does;
    // a date before 1980 is -1, after 2107 0x10000.
    static std::int32_t dayKey(double dateValue);
    std::optional<std::int32_t> start_, end_;
};

// The test on one stamp with the range as given.
bool QinDateRange(std::int32_t dosDateTime, Rule rule, const DateRange& range);

// One hit: its grid row (the cells, and what the row stands for) and its
// result line for lbFiles.
struct Hit {
    plat::GridRow row;
    plat::RowText line;
};

// One scan on the one walk: the visitor visits each folder's sub-folders
// before its own files, takes plain files only (no folders, links, devices,
// hidden or system entries), matches the pattern against each name, tests
// the chosen stamp and puts each hit into the grid and lbFiles as it is found.
// The grid's model hears of new rows once per message pump, not per row.
class DateScanner {
public:
    DateScanner(const LiveOptions& live, const DateRange& range, bool& scanAborted, dupscan::GridTarget target,
                dupscan::WalkHooks hooks = {});
    ~DateScanner();
    DateScanner(const DateScanner&) = delete;
    DateScanner& operator=(const DateScanner&) = delete;

    // The walk's options and visitor for scanwalk::ScanAllDrives.
    plat::WalkOptions walkOptions() const;
    plat::WalkVisitor& visitor();
    // Lets the grid's view hear of the last rows; the scan is over.
    void finish();

    std::int64_t filesScanned() const { return filesScanned_; }

    // The row and line of one hit in folder D (as GetCurrentDir gives it).
    Hit makeHit(const std::string& D, const std::string& name, std::int64_t size, const TWin32FindData& findData);

    // Tests: lbFiles takes at most n lines (0: no limit but memory).
    static void setCapacityLimit(std::size_t n);

private:
    struct FolderTexts {
        std::string folder;            // D exactly
        plat::SharedText exact;        // the same, shared by the folder's rows
        plat::SharedText shown;        // D as a cell shows it, shared by the rows' texts
        plat::SharedText shownLower;   // D lower-cased, as the result lines show it
    };
    class Visitor;

    void scanfiles(plat::Walk& walk, const plat::WalkFolder& folder);
    bool addHit(Hit hit);
    void poll();
    void status(const std::string& text);
    const std::string& dateText(std::int32_t dosDateTime);
    const FolderTexts& folderTexts(const std::string& D);

    const LiveOptions& live_;
    DateTest test_;
    bool& aborted_;
    dupscan::GridTarget target_;
    dupscan::WalkHooks hooks_;
    std::unique_ptr<Visitor> visitor_;
    std::string maskPattern_;  // the pattern mask_ was made from
    WinMask mask_;
    bool maskNone_ = false;    // the pattern names a path: nothing matches
    std::int64_t filesScanned_ = 0;
    bool updating_ = false;    // the grid holds rows its view has not heard of
    std::int64_t lastFlush_ = 0;
    std::int64_t flushCost_ = 0;  // ms the view took to hear of the rows last time
    std::unique_ptr<FolderTexts> folder_;
    std::vector<std::unique_ptr<std::string>> dates_;  // by the date half of a DOS value
    dupscan::TypeNames types_;
    plat::LocalTimes times_;
    std::string buffer_;
};

}  // namespace datescan
