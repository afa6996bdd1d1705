#include "multireplace/HexDump.h"

#include <cerrno>
#include <cstring>

#include "multireplace/RunSources.h"
#include "multireplace/qzDirList.h"
#include "platform/fileops.h"
#include "platform/replacefile.h"
#include "platform/winpath.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Dump lines are formatted into a block of this size and written a block at a
// time, straight past the writer's own buffer.
constexpr std::size_t kOutBlock = 2 << 20;
// Read a whole number of lines at a time.
constexpr std::size_t kReadBlock = 1 << 20;
static_assert(kReadBlock % 16 == 0);

// "00 " .. "FF ": one copy per byte value instead of two digit look-ups.
struct HexPairs {
    char pair[256][3];
    HexPairs() {
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = kHexDigits[b >> 4];
            pair[b][1] = kHexDigits[b & 15];
            pair[b][2] = ' ';
        }
    }
};
const HexPairs g_pairs;

// The dump's name: the source's name up to its first "." and ".hex".
std::string dumpName(const std::string& sourceName) { return sourceName.substr(0, sourceName.find('.')) + ".hex"; }


}  // namespace

std::size_t FormatHexLine(char* out, std::uint64_t offset, const unsigned char* bytes, std::size_t n,
                          std::string_view dot) {
    if (n > 16) n = 16;
    char* p = out;
    int digits = 6;
    while (digits < 16 && (offset >> (4 * digits)) != 0) ++digits;
    for (int i = digits - 1; i >= 0; --i) *p++ = kHexDigits[(offset >> (4 * i)) & 15];
    *p++ = ' ';
    *p++ = ' ';
    for (std::size_t i = 0; i < n; ++i, p += 3) std::memcpy(p, g_pairs.pair[bytes[i]], 3);
    std::memset(p, ' ', 50 - 3 * n);
    p += 50 - 3 * n;
    if (dot.size() == 1) {
        const char d = dot[0];
        for (std::size_t i = 0; i < n; ++i) *p++ = bytes[i] >= 32 && bytes[i] <= 126 ? static_cast<char>(bytes[i]) : d;
    } else {
        const std::size_t dotLen = dot.size() < 4 ? dot.size() : 4;
        for (std::size_t i = 0; i < n; ++i) {
            if (bytes[i] >= 32 && bytes[i] <= 126) {
                *p++ = static_cast<char>(bytes[i]);
            } else {
                std::memcpy(p, dot.data(), dotLen);
                p += dotLen;
            }
        }
    }
    std::memset(p, ' ', 16 - n);
    p += 16 - n;
    return static_cast<std::size_t>(p - out);
}

std::string FormatHexLine(std::uint64_t offset, const unsigned char* bytes, std::size_t n, std::string_view dot) {
    char line[kHexLineMax];
    return std::string(line, FormatHexLine(line, offset, bytes, n, dot));
}

void THexDump::HexDumpFile(const TTextFile& file, const std::string& folder, bool binary, bool& cancelled) {
    cancelled = false;
    const TRunOptions& o = run_.Options;
    TRunHost* host = run_.Host();

    // Shown as the run spells the source; written under the names on disk.
    const std::string& source = file.sourcePath;
    const std::string output = JoinPath(folder, dumpName(ExtractFileName(source)));
    const std::string outputFile =
        JoinPath(plat::pathAsOnDisk(folder), dumpName(ExtractFileName(file.sourceFile)));

    // The source as the driver opened it, read only through that handle. It
    // must be one the runner may write, as the dump has always asked for
    // write access to it; a read-only file is not dumped.
    if (!file.source || !file.source->IsOpen() || !file.source->file.writable()) return;
    const plat::ReadOnlyFile& in = file.source->file;

    if (host) host->setHint("Building hex dump file: " + output);
    const std::int64_t size = in.size();

    if (sources_ && sources_->WouldReplace(outputFile)) {
        if (binary) run_.FBytesDone += size > 0 ? size : 0;
        run_.AddResult(" ");
        run_.AddResult(source + " -> " + output);
        run_.AddResult("  [hex dump not written: it would replace a source file of the run]");
        return;
    }

    // An old dump of that name is replaced only once the new one is complete.
    plat::ReplacingFile out;
    if (const int err = out.open(outputFile)) {
        if (err != plat::kErrSymbolicLink) return;
        if (binary) run_.FBytesDone += size > 0 ? size : 0;
        run_.AddResult(" ");
        run_.AddResult(source + " -> " + output);
        run_.AddResult("  [hex dump not written: it is a symbolic link]");
        return;
    }

    run_.AddResult(" ");
    run_.AddResult(source + " -> " + output);
    run_.AddResult("  Hex Dump of Binary File");
    run_.AddResult("");
    if (host) host->clearMemo();

    const std::int64_t step = size / 10;
    std::int64_t nextMark = step;
    run_.FFileScale = TRunState::ScaleFor(size);
    const int fileMax = TRunState::BarPosition(size, run_.FFileScale);
    if (host) {
        host->setProgress(TProgressBar::File, 0);
        host->setProgressMax(TProgressBar::File, fileMax);
    }

    readBuffer_.resize(kReadBlock);
    outBuffer_.resize(kOutBlock);
    auto* data = reinterpret_cast<unsigned char*>(readBuffer_.data());
    char* const outStart = outBuffer_.data();
    char* outPos = outStart;
    char shown[kHexLineMax];

    std::uint64_t offset = 0;
    std::int64_t readPos = 0;  // from the start, whatever has read the file before
    std::size_t have = 0;      // bytes read and not yet dumped, from data[0]
    bool atEnd = false;
    int readError = 0;
    while (!cancelled) {
        if (have < 16 && !atEnd) {
            const std::int64_t got = in.readAt(readPos, data + have, static_cast<std::int64_t>(kReadBlock - have));
            if (got < 0) {
                readError = errno ? errno : EIO;
                break;
            }
            if (got == 0) atEnd = true;
            readPos += got;
            have += static_cast<std::size_t>(got);
            if (have < 16 && !atEnd) continue;
        }
        if (have == 0) break;
        std::size_t used = 0;
        while (!cancelled && (have - used >= 16 || (atEnd && used < have))) {
            const std::size_t n = have - used >= 16 ? 16 : have - used;
            const unsigned char* line = data + used;
            used += n;
            if (binary) run_.FBytesDone += static_cast<std::int64_t>(n);
            if (static_cast<std::size_t>(outStart + kOutBlock - outPos) < kHexLineMax + 2) {
                out.write(std::string_view(outStart, static_cast<std::size_t>(outPos - outStart)));
                outPos = outStart;
            }
            outPos += FormatHexLine(outPos, offset, line, n, kHexDotFile);
            *outPos++ = '\r';
            *outPos++ = '\n';
            if (o.FVerbose && host)
                host->addMemoLine(std::string(shown, FormatHexLine(shown, offset, line, n, kHexDotShown)));
            offset += 16;
            if (static_cast<std::int64_t>(offset) > nextMark) {
                if (host)
                    host->setProgress(TProgressBar::File,
                                      TRunState::BarPosition(static_cast<std::int64_t>(offset), run_.FFileScale));
                nextMark += step;
            }
            if (run_.CheckCancel()) cancelled = true;
        }
        std::memmove(data, data + used, have - used);
        have -= used;
        if (out.error()) break;
    }
    out.write(std::string_view(outStart, static_cast<std::size_t>(outPos - outStart)));

    if (host) {
        host->setProgress(TProgressBar::File, fileMax);
        if (binary) host->setProgress(TProgressBar::Total, TRunState::BarPosition(run_.FBytesDone, run_.FTotalScale));
    }

    // A dump stopped by Cancel keeps the lines written so far.
    const int err = readError ? readError : out.error() ? out.error() : out.commit(false);
    if (err) {
        out.discard();
        const std::string reason = plat::replaceErrorText(err);
        if (host) host->messageBox("Error writing " + output + ". " + reason + ".", MsgDlgType::Error, mbOK);
        run_.AddResult(source + " -> " + output + " [error writing: " + reason + ", no hex dump written" +
                       WhereReplaceLeft(out, "the old dump") + "]");
    }
}
