#pragma once
// Hex dumps: one line per 16 bytes of a file (offset, the bytes in hex, the
// bytes as characters), written as a ".hex" text file beside the run's output,
// and the same line format for the bytes around a hit in a form file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "multireplace/RunState.h"
#include "multireplace/TextPass.h"

class TRunSources;

// What stands in the character column for a byte outside 32..126: the middle
// dot as one byte of the Windows Latin-1 code page (the dump file), or as
// UTF-8 (the process memo and a question's context, shown through the codec).
inline constexpr std::string_view kHexDotFile = "\xB7";
inline constexpr std::string_view kHexDotShown = "\xC2\xB7";

// The longest line FormatHexLine can write: 16 offset digits, the gap, the hex
// column, and 16 dots of up to 4 bytes.
inline constexpr std::size_t kHexLineMax = 16 + 2 + 50 + 16 * 4;

// One dump line for the n (at most 16) bytes at offset: the offset in upper-
// case hex with at least 6 digits, two blanks, each byte as two hex digits and
// a blank padded to 50, each byte as itself (32..126) or the dot, padded with
// blanks to 16 characters. Writes at most kHexLineMax bytes to out and answers
// how many; no line end.
std::size_t FormatHexLine(char* out, std::uint64_t offset, const unsigned char* bytes, std::size_t n,
                          std::string_view dot);
std::string FormatHexLine(std::uint64_t offset, const unsigned char* bytes, std::size_t n, std::string_view dot);

// The hex dump of one source file of a run.
class THexDump {
public:
    explicit THexDump(TRunState& run) : run_(run) {}

    // The run's source files: an output that is one of them is not written.
    void SetRunSources(TRunSources* sources) { sources_ = sources; }

    // Dumps file (its sourcePath as shown, sourceFile read) into folder (the
    // destination path, or the source path under same-directory update) as
    // the name before the first "." + ".hex". binary: the file's bytes count
    // into the run's total as they are read. cancelled: the run was stopped
    // during the dump (the lines written so far are kept). A source that
    // cannot be opened for reading and writing, or an output that cannot be
    // created, is passed over silently.
    void HexDumpFile(const TTextFile& file, const std::string& folder, bool binary, bool& cancelled);

private:
    TRunState& run_;
    TRunSources* sources_ = nullptr;
    std::string readBuffer_;
    std::string outBuffer_;
};
