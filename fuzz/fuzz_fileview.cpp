// The file viewer's model on tiny blocks, caches, counting reads and lines.
// Input: byte 0 picks the block size (4 to 128), the cache, the threads and
// what is counted at open; byte 1 the longest display line (1 to 64, or
// 4096); byte 2 the counting read; bytes 3 and 4 the file's length (taken
// modulo what is left); then the file's bytes; then operations, each a byte
// and its arguments: a line, a hex line, a search, the line of an offset, or
// counting up to a line.
// What must hold: the line count, every line's text and end, the hex lines,
// the line of each offset and every search result (forward and backward,
// with and without match case) equal a plain reading of the bytes held in
// memory; lines are read only where they are known, before and after
// counting to the end.
#include <fstream>
#include <string>

#include "fuzz/fuzz.h"
#include "platform/fileviewmodel.h"
#include "platform/winpath.h"
#include "tests/common/viewlines.h"

namespace {

const std::string& hostFile() {
    static const std::string path = [] {
        plat::setDrives({{'C', fuzz::scratchFolder()}});
        return *plat::driveRoot('C') + "/view.bin";
    }();
    return path;
}

struct Reader {
    std::string_view in;
    std::size_t at = 0;
    bool more() const { return at < in.size(); }
    unsigned byte() { return at < in.size() ? static_cast<unsigned char>(in[at++]) : 0u; }
    unsigned word() { return byte() | byte() << 8; }
};

void checkLine(plat::FileViewModel& m, const std::vector<plain::Line>& lines, std::int64_t i) {
    const plat::ViewLineSpan s = m.lineSpan(i);
    const std::string got = m.lineBytes(i);
    const auto& want = lines[static_cast<std::size_t>(i)];
    FUZZ_CHECK_MSG(s.start == want.start && got == want.text && s.endBytes == want.endBytes,
                   "line " + std::to_string(i) + ": " + fuzz::shown(got) + " want " + fuzz::shown(want.text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader r{fuzz::asText(data, size)};
    const unsigned b0 = r.byte(), b1 = r.byte(), b2 = r.byte();
    plat::FileViewTuning t;
    t.blockSize = std::int64_t{4} << ((b0 & 7) % 6);
    t.cacheBytes = t.blockSize * (2 + ((b0 >> 3) & 3));
    t.threads = (b0 & 0x20) ? 3 : 1;
    t.countAtOpen = (b0 >> 6) * 23;
    t.maxLineBytes = (b1 & 0x80) ? 4096 : 1 + static_cast<int>(b1 & 63);
    t.streamBytes = t.blockSize * (1 + (b2 & 7));
    const std::size_t left = size - std::min<std::size_t>(size, 5);
    const std::size_t length = r.word() % (left + 1);
    const std::string file(r.in.substr(std::min(r.at, r.in.size()), length));
    r.at += length;
    {
        std::ofstream out(hostFile(), std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        if (!out.flush()) std::abort();
    }
    const auto lines = plain::displayLines(file, t.maxLineBytes);
    const auto count = static_cast<std::int64_t>(lines.size());
    const auto fileSize = static_cast<std::int64_t>(file.size());

    plat::FileViewModel m(t);
    m.open("C:\\view.bin");
    FUZZ_CHECK(m.fileSize() == fileSize);
    FUZZ_CHECK(!m.lineCountKnown() || m.lineCount() == count);
    FUZZ_CHECK(m.linesKnown() <= count);

    int ops = 0;
    while (r.more() && ops++ < 64) {
        const unsigned op = r.byte();
        switch (op % 6) {
        case 0: {  // a line, where it is known
            if (m.linesKnown() == 0) break;
            checkLine(m, lines, r.word() % m.linesKnown());
            break;
        }
        case 1: {  // counting up to a line
            const std::int64_t want = r.word();
            FUZZ_CHECK(m.ensureLine(want));
            FUZZ_CHECK(m.linesKnown() > want || (m.lineCountKnown() && m.lineCount() == count));
            break;
        }
        case 2: {  // a hex line
            const std::int64_t i = fileSize ? r.word() % ((fileSize + 15) / 16) : 0;
            m.setHexMode(true);
            FUZZ_CHECK(m.lineCount() == (fileSize + 15) / 16);
            if (fileSize) {
                const std::string h = m.hexLine(i);
                FUZZ_CHECK_MSG(h == plat::formatHexLine(i * 16, std::string_view(file).substr(static_cast<std::size_t>(i * 16), 16), 8),
                               h);
                FUZZ_CHECK(m.lineOfOffset(i * 16 + 3) == std::min(i, m.lineCount() - 1) || i * 16 + 3 >= fileSize);
            }
            m.setHexMode(false);
            break;
        }
        case 3: {  // a search: the needle from the input or from the file
            const unsigned flags = r.byte();
            const std::int64_t from = r.word() % (fileSize + 1);
            const std::size_t len = 1 + r.byte() % 6;
            std::string needle;
            if ((flags & 4) && fileSize) {
                const std::size_t at = r.word() % file.size();
                needle = file.substr(at, len);
                if (flags & 8)
                    for (char& c : needle) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            } else {
                for (std::size_t i = 0; i < len; ++i) needle += static_cast<char>(r.byte());
            }
            const bool backward = flags & 1, matchCase = flags & 2;
            const auto got = m.search(needle, from, backward, matchCase);
            const std::int64_t want = plain::search(file, needle, from, backward, matchCase);
            FUZZ_CHECK_MSG((got.found ? got.offset : -1) == want,
                           fuzz::shown(needle) + " from " + std::to_string(from) + " got " + std::to_string(got.offset) +
                               " want " + std::to_string(want));
            // A forward match has its line.
            if (got.found && !backward) FUZZ_CHECK(m.linesKnown() > 0);
            break;
        }
        case 4: {  // the line of an offset
            if (fileSize == 0) break;
            const std::int64_t off = r.word() % fileSize;
            const auto line = m.lineOfOffset(off);
            std::int64_t want = 0;
            while (want + 1 < count && lines[static_cast<std::size_t>(want + 1)].start <= off) ++want;
            FUZZ_CHECK_MSG(line && *line == want, "offset " + std::to_string(off));
            break;
        }
        default: {  // everything, after counting to the end
            FUZZ_CHECK(m.countAll());
            FUZZ_CHECK(m.lineCount() == count);
            for (std::int64_t i = 0; i < count && i < 500; ++i) checkLine(m, lines, i);
            break;
        }
        }
    }
    FUZZ_CHECK(m.countAll());
    FUZZ_CHECK_MSG(m.lineCount() == count, std::to_string(m.lineCount()) + " want " + std::to_string(count));
    for (std::int64_t i = count - 1; i >= 0 && i >= count - 50; --i) checkLine(m, lines, i);
    return 0;
}
