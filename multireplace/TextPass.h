#pragma once
// The text-file pass: runs the rules over one text file line by line and
// writes the converted copy, into the destination folder or, under same-
// directory update, into a new file beside the source that then takes the
// source's place. Lines keep their own line ends (CR LF, LF, or none at the
// end of the file), so a file without a change is copied byte for byte. It
// keeps the six most recent lines as the context of verify questions, carries
// out line replacement (/RL), shows the line count and the progress of the
// file, and writes the results lines of a file without a hit.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "multireplace/LineMatcher.h"
#include "multireplace/RunState.h"
#include "platform/fileops.h"
#include "platform/folderfd.h"
#include "platform/replacefile.h"

// A source file of a run, opened once: the folder that holds it and the file
// itself, neither reached through a symbolic link. The passes read the file
// only through this handle, and a pass that replaces it hands the writer the
// folder and the name, never a path to look up again.
struct TSourceFile {
    plat::PathFolder folder;  // the folder, and the file's name in it as found
    plat::ReadOnlyFile file;
    // 0, or the error: ELOOP when the file, or a folder on its way, is a link.
    // The next file of the same folder (by its absolute Windows path) is
    // opened through the folder's handle held from the last one.
    int Open(const std::string& winPath);
    bool IsOpen() const { return file.isOpen(); }
    // The file closed; the folder stays open for the next file in it.
    void Close() { file.close(); }
    // The file and the folder closed: the next file is looked up afresh.
    void Forget() {
        file.close();
        folder = plat::PathFolder();
        folderWin_.clear();
    }

private:
    std::string folderWin_;  // the Windows path the folder was opened for
};

// One text file of a run.
struct TTextFile {
    std::string sourcePath;  // the source as results and messages show it
    std::string destPath;    // the destination as shown: the file in the destination
                             // folder, or under same-directory update the temporary
                             // name beside the source
    std::string sourceFile;  // the exact file read (and replaced under same-directory update)
    TSourceFile* source = nullptr;  // that file, open
    std::string destFile;    // the exact file written (not under same-directory update)
    std::string tempName;    // under same-directory update: the name the temporary file
                             // takes beside the source when that name is free
    std::int64_t size = 0;   // the size the run measured (progress)
};

// An error box, and the results line of a file that failed ("source -> destination
// [reason]", the source on both sides under same-directory update): within the
// file's block of hits when there is one, else in a block of its own. Without
// a box text, the line alone.
void ReportFileFailure(TRunState& run, const TTextFile& file, const std::string& box, const std::string& reason,
                       bool& headerWritten);
// The end of the results line of a file whose replace was undone because
// another process renamed in its folder meanwhile: where the file it was to
// replace was found, when not under its own name (", now at C:\..." for the
// source itself, else what + " now at ..."), and where the new text stayed
// when it could not be removed; "" when both are where they belong.
std::string WhereReplaceLeft(const plat::ReplacingFile& out, const std::string& what = {});
// The reason of the results line of a destination that is a symbolic link.
inline constexpr const char* kDestinationIsALink = "destination is a symbolic link, not written";

// Splits a file into lines as it reads it in large blocks. A line ends at LF;
// a CR before the LF belongs to the line end, a CR elsewhere to the line. A
// file without any LF whose lines end in CR is cut at CR (it is read whole
// before its first line, as only its end tells). The views stay valid until
// the next call.
class TLineReader {
public:
    // buffer: kept by the caller from file to file, so that its memory is reused.
    TLineReader(plat::ReadOnlyFile& file, std::string& buffer);
    // The next line and its end ("\r\n", "\n", "\r" in a file without LF, or
    // "" for a last line without one); false at the end of the file or on a read error.
    bool next(std::string_view& line, std::string_view& end);
    // The error number of a failed read, else 0.
    int error() const { return error_; }

private:
    plat::ReadOnlyFile& file_;
    std::string& buffer_;
    std::size_t pos_ = 0;   // start of the next line
    std::size_t scan_ = 0;  // where the search for LF goes on
    std::size_t end_ = 0;   // end of the bytes read
    bool eof_ = false;
    bool sawLF_ = false;   // a line ended at LF: the file's lines end at LF
    bool crOnly_ = false;  // the file holds no LF: its lines end at CR
    int error_ = 0;
};

class TTextPass {
public:
    TTextPass(TRunState& run, TLineMatcher& matcher) : run_(run), matcher_(matcher) {}

    // The lines of the replacement list, where line replacement finds its
    // labelled lines; they must stay in place for the run.
    void SetListLines(const std::vector<std::string>* lines) { listLines_ = lines; }

    // One file. False when it could not be read, written or put in place (an
    // error box and a results line say so; nothing of the source is lost).
    // cancelled says the run was stopped during the file.
    bool ProcessTextFile(const TTextFile& file, bool& cancelled);

    // The line counter of the Process page, every 50 lines.
    void ShowLineCount();

private:
    // The lines of a fired line-replacement rule in place of, before or after
    // the current line, and the lines it drops after it.
    void WriteLabeledLines(std::string_view end, std::int64_t& lineNumber,
                           bool& headerWritten, TLineReader& reader);
    // A line and its end to the destination; a line following a last line
    // that had no end first gets one.
    void writeLine(std::string_view line, std::string_view end);
    void pushContext(std::int64_t lineNumber, std::string_view line);
    void verbose(const char* mark, std::string_view line);
    // An error box and the results line of a file that failed.
    void reportFailure(const std::string& box, const std::string& reason, bool& headerWritten);

    TRunState& run_;
    TLineMatcher& matcher_;
    const std::vector<std::string>* listLines_ = nullptr;

    // Per file.
    const TTextFile* file_ = nullptr;
    // Kept from file to file with their buffers.
    plat::ReplacingFile out_;
    std::string readBuffer_;
    bool writing_ = false;
    bool needEnd_ = false;           // the last line written had no end
    std::string defaultEnd_ = "\n";  // the end of the file's lines, for lines put in
    std::string output_;             // the line the matcher hands back
};
