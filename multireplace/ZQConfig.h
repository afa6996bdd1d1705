#pragma once
// The *.ZQ configuration file: a whole set-up (source path, source files,
// destination path, replacement list and options) as text lines. The writer
// turns a set-up into lines; the reader turns lines into the ordered steps a
// window applies through its controls, so that the option interlocks run in
// the order the file gives them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the window's controls hold, as the writer takes it.
struct ZQSetup {
    std::string sourcePath;
    std::vector<std::string> sourceFiles;
    std::string destPath;
    std::vector<std::string> replacementList;  // every line, empty lines included
    bool findOnly = false;
    bool verbose = false;
    bool noResults = false;
    bool sameDir = false;
    bool subDirs = false;
    std::string subDirsMask;  // written only while subDirs is set
    bool hexDump = false;
    std::string inTextCmntDelim;
    std::string endOfLineCmntDelim;
    bool excludeComments = false;
};

// The lines of the file, in the format's order, without line ends.
std::vector<std::string> BuildConfigLines(const ZQSetup& setup);
// Each line followed by CR LF, the last one too.
std::string JoinConfigLines(const std::vector<std::string>& lines);
// Splits a text at CR LF, LF or CR; a last line end makes no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

enum class ZQCheck { FindOnly, Verbose, NoResults, SameDir, SubDirs, HexDump, ExcludeComments };
enum class ZQTextValue { InTextCmntDelim, EndOfLineCmntDelim, SubDirsMask };

struct ZQStep {
    enum Kind {
        SourcePath,       // text: becomes the source path
        SourceFile,       // text: appended to the Source Files list as it stands
        DestPath,         // text: becomes the destination path
        ReplacementLine,  // text: appended to the replacement list
        Check,            // check, on: a check box set
        TextValue         // textValue, text: a combo box's or the file mask's text
    };
    Kind kind;
    std::string text;
    ZQCheck check = ZQCheck::FindOnly;
    bool on = false;
    ZQTextValue textValue = ZQTextValue::InTextCmntDelim;
};

struct ZQConfigReading {
    bool corrupted = false;  // fewer than 2 lines, or the first is not "[SourceDir]"
    std::vector<ZQStep> steps;
};

// Reads the lines of a configuration file. Each section runs up to the next
// section's header, exactly as written; a missing header makes its section
// run on into the following ones. Empty lines are dropped. An option line is
// decided by the first key that occurs anywhere in it: a check box is on when
// the line's last character is "Y", a text value is what follows the line's
// first "=" (nothing follows: no step, the control keeps its text).
ZQConfigReading ReadConfigLines(const std::vector<std::string>& lines);

