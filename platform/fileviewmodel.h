#pragma once
// A file of any size seen as lines, for the file viewer: no widgets, every
// size, offset and line number 64-bit.
//
// Text lines end at LF; a CR before the LF belongs to the end. A line longer
// than the longest display line (4096 bytes) is shown as several display
// lines, each cut moved back to the start of a UTF-8 sequence that begins in
// its last 3 bytes. Line numbers count display lines. Hex lines are 16 bytes.
//
// The file is read with pread, never mapped: a file that another program
// truncates would kill a process that maps it. What the model learns of the
// lines is a sparse index (the line state at the start of every block it has
// counted), grown on demand; display reads go through a bounded block cache,
// counting and search stream through buffers of their own.
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/errors.h"
#include "platform/fileops.h"

namespace plat {

// The viewer's own error when a file cannot be shown; its message is the text
// shown to the user ("File not found.").
class EViewerError : public Exception {
public:
    using Exception::Exception;
};

// The sizes the model works with. Tests and fuzzing make them tiny, so that
// line ends, characters and cuts straddle blocks.
struct FileViewTuning {
    std::int64_t blockSize = 64 * 1024;          // cache block and line-index step (a power of two)
    std::int64_t cacheBytes = 16 * 1024 * 1024;  // the display reads' block cache
    std::int64_t streamBytes = 2 * 1024 * 1024;  // one read of counting or search (a multiple of blockSize)
    int threads = 0;                             // counting threads; 0: as many as the machine has, at most 4
    std::int64_t countAtOpen = 1024 * 1024;      // bytes counted when the file is opened
    int maxLineBytes = 4096;                     // the longest display line
};

// One display line of text: its bytes [start, end), then endBytes bytes of
// line end (0 after a cut or at the end of the file, 1 for LF, 2 for CR LF).
struct ViewLineSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;
    int endBytes = 0;
    std::int64_t next() const { return end + endBytes; }
};

// A line as it is drawn, one character per column. A line of valid UTF-8 is
// decoded as such, any other byte by byte as Latin-1. Control characters but
// tab (C0, DEL, C1) are drawn as a middle dot. A tab stays '\t' here and takes
// the columns up to the next tab stop when tabs are expanded, else one.
struct ViewLineText {
    std::u32string chars;
    std::vector<std::int32_t> byteOf;  // each character's first byte in the line, then the line's length
    std::vector<std::int64_t> colOf;   // each character's first column, then the line's width

    std::int64_t width() const { return colOf.back(); }
    std::size_t size() const { return chars.size(); }
    // The character drawn at column col (its first column <= col); size() past the end.
    std::size_t charAtColumn(std::int64_t col) const;
    // The first character whose first column is at or after col; size() past the end.
    std::size_t charFromColumn(std::int64_t col) const;
    // The text of characters [from, to) with each tab as blanks up to its
    // stop, as UTF-8 (columns equal characters in it when tabs are expanded).
    std::string drawnText(std::size_t from, std::size_t to) const;
};
ViewLineText layoutViewLine(std::string_view bytes, bool expandTabs, int tabSize);
constexpr char32_t kControlShown = U'\u00B7';

// The hex line of `bytes` (at most 16) at offset: the offset in upper-case
// hex of `digits` digits, two blanks, the byte pairs (one blank between, two
// after the eighth), two blanks, the bytes 32 to 126 as themselves and others
// as "."; a short last line keeps the columns.
std::string formatHexLine(std::int64_t offset, std::string_view bytes, int digits);
// Where byte i (0..15) of a hex line starts: its pair and its character.
int hexPairColumn(int digits, int i);
int hexCharColumn(int digits, int i);
int hexLineLength(int digits);

class FileViewModel {
public:
    // Asked between pieces of long work; false stops it.
    using Poll = std::function<bool()>;

    explicit FileViewModel(FileViewTuning tuning = {});
    ~FileViewModel();
    FileViewModel(const FileViewModel&) = delete;
    FileViewModel& operator=(const FileViewModel&) = delete;

    // Opens a regular file by Windows path (the file shown before is closed
    // first); throws EViewerError with the text to show.
    void open(const std::string& winPath);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    const std::string& fileName() const { return name_; }
    // The size taken when the file was opened.
    std::int64_t fileSize() const { return size_; }

    void setHexMode(bool on) { hex_ = on; }
    bool hexMode() const { return hex_; }
    int hexDigits() const { return hexDigits_; }

    // --- lines of the current mode -------------------------------------------
    bool lineCountKnown() const { return hex_ || finished_; }
    // -1 while the text lines are not all counted.
    std::int64_t lineCount() const;
    // Lines 0 .. linesKnown() - 1 can be read without counting.
    std::int64_t linesKnown() const;
    // The line count, or while counting goes on, what the counted part makes
    // likely for the whole file.
    std::int64_t estimatedLineCount() const;
    // Bytes counted so far (text mode).
    std::int64_t countedBytes() const { return countedEnd_; }
    // Counts until the line is known or the file ends; false when stopped.
    bool ensureLine(std::int64_t line, const Poll& poll = {});
    bool countAll(const Poll& poll = {});
    // Counts until the line holding this byte is known; false when stopped.
    bool ensureOffset(std::int64_t offset, const Poll& poll = {});

    // Text mode: a display line (line < linesKnown()). Lines past what can
    // still be read come back empty.
    ViewLineSpan lineSpan(std::int64_t line);
    // The line's bytes: in text mode without its end, in hex mode its 16.
    std::string lineBytes(std::int64_t line);
    std::string hexLine(std::int64_t line);
    // The byte offset where a line starts (either mode).
    std::int64_t lineStart(std::int64_t line);
    // The line that holds a byte offset (the last line for the end of the
    // data); nullopt when stopped while counting up to it.
    std::optional<std::int64_t> lineOfOffset(std::int64_t offset, const Poll& poll = {});

    // Bytes [from, to), fewer when the file ends early.
    std::string readRange(std::int64_t from, std::int64_t to);

    // Searches bytes: forward, the first match that starts at or after from;
    // backward, the last match that ends at or before from. Without match
    // case only the letters a to z fold. A forward search in text mode counts
    // the lines of what it reads, so every match has its line.
    struct SearchResult {
        bool found = false;
        bool stopped = false;
        std::int64_t offset = -1;
    };
    SearchResult search(std::string_view needle, std::int64_t from, bool backward, bool matchCase,
                        const Poll& poll = {});

    const FileViewTuning& tuning() const { return tuning_; }

private:
    struct IndexEntry {
        std::int64_t ends;  // display lines ended before the block
        std::int64_t cs;    // where the line then running started
    };
    struct Block {
        std::int64_t index;
        std::vector<unsigned char> data;  // fewer than a block only at the end
    };
    struct Task;
    struct CountJob;
    struct SearchJob;
    class WorkPool;

    const Block& block(std::int64_t index);
    bool countUntil(const std::function<bool()>& enough, const Poll& poll);
    void stitch(CountJob& job);
    void finishCount(std::int64_t dataEnd);
    std::shared_ptr<CountJob> newJob(std::int64_t start);
    std::shared_ptr<CountJob> runJob(std::int64_t start);
    // The line state from which line `line` (or offset) is reached.
    const IndexEntry& entryForLine(std::int64_t line) const;
    // Replays the scan from an entry up to the line; false when the data no
    // longer gives it.
    bool locate(std::int64_t line, ViewLineSpan& span);
    bool findOffsetLine(std::int64_t offset, std::int64_t& line);

    FileViewTuning tuning_;
    ReadOnlyFile file_;
    std::string name_;
    std::int64_t size_ = 0;
    std::int64_t dataEnd_ = 0;
    bool hex_ = false;
    int hexDigits_ = 8;

    // Line index.
    std::vector<IndexEntry> index_;
    std::int64_t ends_ = 0;        // scan state at countedEnd_
    std::int64_t cs_ = 0;
    std::int64_t countedEnd_ = 0;  // a block boundary, or dataEnd_ when finished
    bool prevTailHigh_ = false;    // the last block counted ends in a byte of 128 or more
    bool finished_ = false;
    bool counting_ = false;
    std::int64_t lineCount_ = -1;
    std::unique_ptr<WorkPool> pool_;
    std::deque<std::shared_ptr<CountJob>> inflight_;
    std::vector<unsigned char> slowBuffer_;  // a block whose lines are cut, read again
    std::int64_t nextJob_ = 0;

    // The last line reached, so that reading lines in order never goes back
    // to the index.
    std::int64_t cursorLine_ = -1;
    ViewLineSpan cursorSpan_;

    // Display reads.
    std::list<Block> blocks_;
    std::unordered_map<std::int64_t, std::list<Block>::iterator> blockMap_;
};

}  // namespace plat
