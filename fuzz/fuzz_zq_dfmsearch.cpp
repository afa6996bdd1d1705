// The form-file search: SearchBuffer, FindNextDfmWord with the value a
// deletion reads, and ShowHexContext, against a plain reading of the rules.
// Input: replacement-list lines up to a line "====", then the bytes of the
// form file. The bytes are copied into a buffer of exactly their size, so any
// read past them is caught.
// What must hold: every search gives the first place at or after its start
// where the pattern (the old word's length byte and its bytes, a to z without
// case for /U) stands; each hit is the smallest of the eligible rules' next
// hits (the earlier rule on a tie), at increasing positions, with the old
// text, the new word, the verify flag and, for a deletion, the value's extent
// and display text as the value-type table gives them (in a form the walk
// does not understand, cut at the end of the bytes; of a property the walk
// confirms, to its end); an unsupported value ends the search with one box
// and the rule off; the hex context shows the right lines.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "multireplace/FormPass.h"
#include "multireplace/ReplaceRules.h"

namespace {

class Host : public TRunHost {
public:
    int boxes = 0;
    void processMessages() override {}
    TConfirmAnswer confirm(const std::string&) override { return TConfirmAnswer::Cancel; }
    int messageBox(const std::string&, MsgDlgType, int) override {
        ++boxes;
        return mrOk;
    }
    void clearMemo() override {}
    void addMemoLine(const std::string&) override {}
    void setHint(const std::string&) override {}
    void setLabel(TProcessLabel, const std::string&) override {}
    void showProgress(TProgressBar, bool) override {}
    void setProgressMax(TProgressBar, int) override {}
    void setProgress(TProgressBar, int) override {}
};

unsigned char up(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

std::int64_t plainSearch(const std::string& pattern, const unsigned char* b, std::int64_t last, bool ignoreCase,
                         std::int64_t start) {
    const auto len = static_cast<std::int64_t>(pattern.size());
    for (std::int64_t i = start + 1; i + len - 1 <= last; ++i) {
        if (i < 0 || b[i] != static_cast<unsigned char>(pattern[0])) continue;
        bool same = true;
        for (std::int64_t k = 1; k < len && same; ++k) {
            const auto p = static_cast<unsigned char>(pattern[static_cast<std::size_t>(k)]);
            same = ignoreCase ? up(b[i + k]) == up(p) : b[i + k] == p;
        }
        if (same) return i;
    }
    return -1;
}

// Byte i of the value, 0 past the end.
struct Bytes {
    const unsigned char* b;
    std::int64_t end;
    unsigned at(std::int64_t i) const { return i < end ? b[i] : 0u; }
    std::int64_t number(std::int64_t p, int n) const {
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | at(p + i);
        if (n == 1) return static_cast<std::int8_t>(v);
        if (n == 2) return static_cast<std::int16_t>(v);
        return static_cast<std::int32_t>(v);
    }
    std::string chars(std::int64_t p, std::int64_t n) const {
        std::string s;
        for (std::int64_t i = p; i < p + n && i < end; ++i) s += static_cast<char>(b[i]);
        return s;
    }
};

// The items of a list from p up to stop.
std::string plainItems(const Bytes& v, std::int64_t p, std::int64_t stop) {
    std::string out;
    for (bool first = true; p < stop; first = false) {
        const unsigned type = v.b[p];
        ++p;
        std::string item;
        if (type >= 2 && type <= 4) {
            const int n = type == 2 ? 1 : type == 3 ? 2 : 4;
            item = std::to_string(Bytes{v.b, stop}.number(p, n));
            p += n;
        } else if (type == 6 || type == 7) {
            const std::int64_t len = p < stop ? v.b[p] : 0;
            item = Bytes{v.b, stop}.chars(p + 1, len);
            if (type == 6) item.insert(0, 1, '\'').push_back('\'');
            p += 1 + len;
        } else if (type == 8 || type == 9) {
            item = type == 8 ? "False" : "True";
        } else {
            item = "...";
            p = stop;
        }
        if (!first) out += ',';
        out += item;
    }
    return out;
}

std::string plainElements(const Bytes& v, std::int64_t p, std::int64_t stop) {
    std::string out;
    for (bool first = true; p < stop; first = false) {
        const std::int64_t len = v.b[p];
        if (!first) out += ',';
        out += Bytes{v.b, stop}.chars(p + 1, len);
        p += 1 + len;
    }
    return out;
}

// The value-type table, read only within the bytes. False: unsupported.
bool plainValue(const unsigned char* b, std::int64_t count, std::int64_t pos, std::int64_t len, std::int64_t& extent,
                std::string& display) {
    const Bytes v{b, count};
    const std::int64_t t = pos + len;
    std::int64_t end = 0;
    switch (b[t]) {
        case 1: case 11: {
            std::int64_t z = t + 1;
            while (z < count && b[z] != 0) ++z;
            display = b[t] == 1 ? '(' : '[';
            display += b[t] == 1 ? plainItems(v, t + 1, z) : plainElements(v, t + 1, z);
            display += b[t] == 1 ? ')' : ']';
            end = z + 1;
            break;
        }
        case 2: display = std::to_string(v.number(t + 1, 1)); end = t + 2; break;
        case 3: display = std::to_string(v.number(t + 1, 2)); end = t + 3; break;
        case 4: display = std::to_string(v.number(t + 1, 4)); end = t + 5; break;
        case 6: case 7: display = v.chars(t + 2, v.at(t + 1)); end = t + 2 + v.at(t + 1); break;
        case 8: display = "False"; end = t + 1; break;
        case 9: display = "True"; end = t + 1; break;
        case 10: {
            std::uint64_t n = 0;
            for (int i = 3; i >= 0; --i) n = n << 8 | v.at(t + 1 + i);
            display = std::to_string(n) + " bytes of data";
            end = t + 5 + static_cast<std::int64_t>(n);
            break;
        }
        default: return false;
    }
    extent = (end < count ? end : count) - pos;
    return true;
}

std::string plainLine(const unsigned char* b, std::int64_t count, std::int64_t n) {
    const std::int64_t off = (n - 1) * 16;
    char head[24];
    std::snprintf(head, sizeof head, "%06llX  ", static_cast<unsigned long long>(off));
    std::string hex, chars;
    std::size_t shown = 0;
    for (std::int64_t i = off; i < off + 16 && i < count; ++i, ++shown) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", b[i]);
        hex += pair;
        chars += b[i] >= 32 && b[i] <= 126 ? std::string(1, static_cast<char>(b[i])) : std::string("\xC2\xB7");
    }
    return head + hex + std::string(50 - hex.size(), ' ') + chars + std::string(16 - shown, ' ');
}

std::vector<std::string> plainContext(const unsigned char* b, std::int64_t count, std::int64_t pos) {
    if (pos <= 0) return {};
    std::vector<std::string> out = {std::string(9, ' ') + "0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F"};
    const std::int64_t hit = pos / 16 + 1;
    for (std::int64_t n : {hit - 2, hit - 1}) if (n >= 1) out.push_back(plainLine(b, count, n));
    out.push_back(plainLine(b, count, hit));
    for (std::int64_t n : {hit + 1, hit + 2}) if (n < count / 16 + 2) out.push_back(plainLine(b, count, n));
    out.emplace_back();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    std::vector<std::string> list;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line == "====") break;
        list.emplace_back(line);
        if (list.size() > 8) return 0;
    }
    const std::size_t count = text.size() - pos;
    if (count == 0 || count > 8192) return 0;
    // Exactly the file's bytes: a read past them is an error.
    std::unique_ptr<char[]> heap(new char[count]);
    std::memcpy(heap.get(), text.data() + pos, count);
    const char* buffer = heap.get();
    const auto* b = reinterpret_cast<const unsigned char*>(buffer);
    const auto B = static_cast<std::int64_t>(count);

    Host host;
    TRunState run(&host);
    std::vector<TReplaceRule> rules;
    ParseReplacementList(list, rules);
    std::vector<TReplaceRule> plain = rules;
    TFormPass pass(run);
    pass.SetRules(&rules);
    pass.SetForm(buffer, B);
    const TFormWalk& walk = pass.Walk();

    std::vector<std::string> patterns;
    for (const TReplaceRule& r : rules) patterns.push_back(std::string(1, static_cast<char>(r.OldWord.size() & 0xFF)) + r.OldWord);
    for (std::size_t i = 0; i < rules.size(); ++i)
        for (std::int64_t start : {std::int64_t{-1}, std::int64_t{0}, B / 2, B - 2})
            FUZZ_CHECK(TFormPass::SearchBuffer(patterns[i], buffer, B - 1, rules[i].IgnoreCase, start) ==
                       plainSearch(patterns[i], b, B - 1, rules[i].IgnoreCase, start));

    std::int64_t start = -1;
    for (int guard = 0; guard <= B + 1; ++guard) {
        std::int64_t best = -1;
        std::size_t bestRule = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const TReplaceRule& r = plain[i];
            if (r.OldWord.empty() || r.OldWord.size() > 255 || r.DfmMode == TDfmMode::dmTextOnly ||
                r.VerifyMode == TVerifyMode::vmDisabled)
                continue;
            const std::int64_t hit = plainSearch(patterns[i], b, B - 1, r.IgnoreCase, start);
            if (hit >= 0 && (best < 0 || hit < best)) best = hit, bestRule = i;
        }
        const int boxesBefore = host.boxes;
        const TDfmHit h = pass.FindNextDfmWord(buffer, B, start);
        if (best < 0) {
            FUZZ_CHECK(h.position == -1);
            break;
        }
        TReplaceRule& r = plain[bestRule];
        const std::int64_t p = best + 1;
        const auto len = static_cast<std::int64_t>(r.OldWord.size());
        const TFormName* name = walk.understood ? walk.NameAt(static_cast<std::uint32_t>(best)) : nullptr;
        const bool property = name && name->role == TFormNameRole::Property;
        std::int64_t extent = 0;
        std::string newWord = r.NewWord;
        if (r.DeleteWord && (property || !walk.understood) && p + len < B) {
            bool supported = plainValue(b, B, p, len, extent, newWord);
            if (property) {
                const unsigned type = b[p + len];
                supported = type >= 1 && type <= 11 && type != 5;
                extent = name->end - p;
            }
            if (!supported) {
                FUZZ_CHECK(h.position == -1 && host.boxes == boxesBefore + 1);
                FUZZ_CHECK(rules[bestRule].VerifyMode == TVerifyMode::vmDisabled && !rules[bestRule].DeleteWord);
                r.VerifyMode = TVerifyMode::vmDisabled;
                r.DeleteWord = false;
                break;
            }
        }
        const std::string detail = "at " + std::to_string(p) + " rule " + std::to_string(bestRule);
        FUZZ_CHECK_MSG(h.position == p && h.ruleIndex == static_cast<int>(bestRule), detail);
        FUZZ_CHECK_MSG(h.position > start, detail);
        FUZZ_CHECK(host.boxes == boxesBefore);
        FUZZ_CHECK(h.oldLength == len && h.oldText == std::string(buffer + p, static_cast<std::size_t>(len)));
        FUZZ_CHECK(h.verify == (r.VerifyMode == TVerifyMode::vmAsk));
        FUZZ_CHECK(h.name == name);
        FUZZ_CHECK_MSG(h.extent == extent, detail + " extent " + std::to_string(h.extent) + " expected " + std::to_string(extent));
        if (!property) FUZZ_CHECK_MSG(h.newWord == newWord, detail + " " + fuzz::shown(h.newWord) + " expected " + fuzz::shown(newWord));
        FUZZ_CHECK(pass.ShowHexContext(h.position, B) == plainContext(b, B, h.position));
        start = h.position;
    }
    return 0;
}
