// The settings file reader and writer. Input: the file's text; after a NUL
// byte, optional lines taken three at a time as section, key and value to write.
// What must hold: every section listed is listed once (case ignored), lists its
// keys once each with the values that single reads give; a missing key gives
// the default; a decimal whole number reads as its value when it fits the type
// and as the default otherwise; a value written reads back (as written, unless
// blanks around it or quotes around it are taken off), a whole number written
// reads back exactly, and every other key keeps its value and every other line
// of the file stays as it was; a deleted key and an erased section are gone
// with nothing else touched.
#include <charconv>
#include <climits>
#include <optional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/errors.h"
#include "platform/inifile.h"
#include "platform/winpath.h"

namespace {

const char* const kFile = "C:\\fuzz.ini";

const std::string& hostFile() {
    static const std::string path = [] {
        plat::setDrives({{'C', fuzz::scratchFolder()}});
        return *plat::driveRoot('C') + "/fuzz.ini";
    }();
    return path;
}

std::string readHost() {
    std::ifstream in(hostFile(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a'; }

bool trimmed(std::string_view s) { return s.empty() || (!isBlank(s.front()) && !isBlank(s.back())); }

// Every value of every listed section, keyed by folded section and key.
using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

Snapshot snapshot(const TIniFile& ini) {
    Snapshot out;
    const auto sections = ini.ReadSections();
    for (std::size_t s = 0; s < sections.size() && s < 32; ++s)
        for (const auto& kv : ini.ReadSectionValues(sections[s])) {
            const std::size_t eq = kv.find('=');
            FUZZ_CHECK_MSG(eq != std::string::npos, fuzz::shown(kv));
            out.emplace(std::make_pair(folded(sections[s]), folded(kv.substr(0, eq))), kv.substr(eq + 1));
        }
    return out;
}

// The file's lines without their ends.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    for (auto l : fuzz::lines(text)) {
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        out.emplace_back(l);
    }
    return out;
}

// `part` is `whole` with lines taken out, the rest in their order.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t j = 0;
    for (const auto& l : part) {
        while (j < whole.size() && whole[j] != l) ++j;
        if (j++ == whole.size()) return false;
    }
    return true;
}

// `after` keeps every line of `before` in place but at most one, which it
// may replace; it may hold new lines.
bool atMostOneLineChanged(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::size_t p = 0;
    while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
    std::size_t s = 0;
    while (s < before.size() - p && s < after.size() - p && before[before.size() - 1 - s] == after[after.size() - 1 - s]) ++s;
    return before.size() - p - s <= 1;
}

// A decimal whole number: an optional sign, then digits only.
std::optional<std::string_view> decimalDigits(std::string_view v, bool& negative) {
    negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) negative = v[0] == '-', v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    for (char c : v)
        if (c < '0' || c > '9') return std::nullopt;
    return v;
}

template <class Int>
std::optional<Int> decimalValue(std::string_view v) {
    bool negative;
    const auto digits = decimalDigits(v, negative);
    if (!digits) return std::nullopt;
    std::string text;
    if (negative) text += '-';
    text.append(*digits);
    Int out{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return out;
}

void checkReads(const TIniFile& ini) {
    const auto sections = ini.ReadSections();
    std::map<std::string, int> seenSections;
    for (const auto& s : sections) FUZZ_CHECK_MSG(++seenSections[folded(s)] == 1, fuzz::shown(s));
    for (std::size_t si = 0; si < sections.size() && si < 8; ++si) {
        const std::string& sec = sections[si];
        const auto keys = ini.ReadSection(sec);
        const auto values = ini.ReadSectionValues(sec);
        FUZZ_CHECK(keys.size() == values.size());
        FUZZ_CHECK(ini.SectionExists(sec) == !keys.empty());
        std::map<std::string, int> seenKeys;
        for (std::size_t ki = 0; ki < keys.size() && ki < 8; ++ki) {
            const std::string& key = keys[ki];
            const std::string detail = fuzz::shown(sec) + " " + fuzz::shown(key);
            FUZZ_CHECK_MSG(++seenKeys[folded(key)] == 1, detail);
            FUZZ_CHECK_MSG(values[ki].compare(0, key.size() + 1, key + "=") == 0, detail);
            const std::string value = values[ki].substr(key.size() + 1);
            FUZZ_CHECK_MSG(ini.ValueExists(sec, key), detail);
            FUZZ_CHECK_MSG(ini.ReadString(sec, key, "\x01") == value, detail);
            const std::int32_t i0 = ini.ReadInteger(sec, key, 0), i1 = ini.ReadInteger(sec, key, 1);
            const std::int64_t l0 = ini.ReadInt64(sec, key, 0), l1 = ini.ReadInt64(sec, key, 1);
            if (const auto d32 = decimalValue<std::int32_t>(value)) FUZZ_CHECK_MSG(i0 == *d32 && i1 == *d32, detail);
            if (const auto d64 = decimalValue<std::int64_t>(value)) FUZZ_CHECK_MSG(l0 == *d64 && l1 == *d64, detail);
            bool negative;
            if (decimalDigits(value, negative)) {
                // Decimal but out of range: the default.
                if (!decimalValue<std::int32_t>(value)) FUZZ_CHECK_MSG(i0 == 0 && i1 == 1, detail);
                if (!decimalValue<std::int64_t>(value)) FUZZ_CHECK_MSG(l0 == 0 && l1 == 1, detail);
            }
            if (i0 == i1) {
                FUZZ_CHECK_MSG(ini.ReadBool(sec, key, false) == (i0 != 0), detail);
                FUZZ_CHECK_MSG(ini.ReadBool(sec, key, true) == (i0 != 0), detail);
            }
        }
        if (!ini.ValueExists(sec, "\x02missing"))
            FUZZ_CHECK(ini.ReadString(sec, "\x02missing", "dflt") == "dflt" && ini.ReadInteger(sec, "\x02missing", -1) == -1);
    }
}

// Names the program itself could write: one line, nothing to trim, and a key
// that reads as a key (no "=", not a comment, not a section header).
bool usableSection(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos && trimmed(s); }
bool usableKey(std::string_view k) {
    return !k.empty() && k.find_first_of("=\r\n") == std::string_view::npos && trimmed(k) && k[0] != ';' && k[0] != '[';
}

void checkOthersKept(const Snapshot& before, const Snapshot& after, const std::string& sec, const std::string* key) {
    for (const auto& [where, value] : before) {
        if (where.first == folded(sec) && (!key || where.second == folded(*key))) continue;
        const auto it = after.find(where);
        FUZZ_CHECK_MSG(it != after.end() && it->second == value, fuzz::shown(where.first) + " " + fuzz::shown(where.second));
    }
}

void checkWrite(TIniFile& ini, const std::string& sec, const std::string& key, const std::string& value) {
    const std::string detail = fuzz::shown(sec) + " " + fuzz::shown(key) + " " + fuzz::shown(value);
    const Snapshot before = snapshot(ini);
    const auto linesBefore = textLines(readHost());
    ini.WriteString(sec, key, value);
    const std::string got = ini.ReadString(sec, key, "\x01");
    std::string oneLine = value;
    for (char& c : oneLine)
        if (c == '\r' || c == '\n') c = ' ';
    const bool plain = trimmed(oneLine) && !(oneLine.size() >= 2 && (oneLine[0] == '"' || oneLine[0] == '\'') && oneLine.back() == oneLine[0]);
    if (plain) FUZZ_CHECK_MSG(got == oneLine, detail + " read " + fuzz::shown(got));
    else FUZZ_CHECK_MSG(oneLine.find(got) != std::string::npos, detail + " read " + fuzz::shown(got));
    checkOthersKept(before, snapshot(ini), sec, &key);
    FUZZ_CHECK_MSG(atMostOneLineChanged(linesBefore, textLines(readHost())), detail);

    // A whole number, both widths.
    std::int64_t number = 0;
    for (unsigned char c : value) number = static_cast<std::int64_t>(static_cast<std::uint64_t>(number) * 131 + c);
    ini.WriteInteger(sec, key, number);
    FUZZ_CHECK_MSG(ini.ReadInt64(sec, key, 0) == number && ini.ReadInt64(sec, key, 1) == number, detail);
    const bool fits = number >= INT32_MIN && number <= INT32_MAX;
    FUZZ_CHECK_MSG(ini.ReadInteger(sec, key, 0) == (fits ? number : 0) && ini.ReadInteger(sec, key, 1) == (fits ? number : 1), detail);

    // Deleting the key removes its lines only.
    const Snapshot beforeDelete = snapshot(ini);
    const auto linesBeforeDelete = textLines(readHost());
    ini.DeleteKey(sec, key);
    FUZZ_CHECK_MSG(!ini.ValueExists(sec, key) && ini.ReadString(sec, key, "dflt") == "dflt", detail);
    checkOthersKept(beforeDelete, snapshot(ini), sec, &key);
    FUZZ_CHECK_MSG(isSubsequence(textLines(readHost()), linesBeforeDelete), detail);
}

void checkErase(TIniFile& ini, const std::string& sec) {
    const Snapshot before = snapshot(ini);
    const auto linesBefore = textLines(readHost());
    ini.EraseSection(sec);
    FUZZ_CHECK_MSG(!ini.SectionExists(sec) && ini.ReadSection(sec).empty(), fuzz::shown(sec));
    for (const auto& s : ini.ReadSections()) FUZZ_CHECK_MSG(folded(s) != folded(sec), fuzz::shown(sec));
    checkOthersKept(before, snapshot(ini), sec, nullptr);
    FUZZ_CHECK_MSG(isSubsequence(textLines(readHost()), linesBefore), fuzz::shown(sec));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asText(data, size);
    const std::size_t nul = input.find('\0');
    const std::string_view text = input.substr(0, nul);
    {
        std::ofstream out(hostFile(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.flush()) std::abort();
    }
    TIniFile ini(kFile);
    FUZZ_CHECK(ini.hostPath() == hostFile());
    checkReads(ini);
    if (nul == std::string_view::npos) return 0;
    const auto script = fuzz::lines(input.substr(nul + 1));
    for (std::size_t i = 0; i + 2 < script.size() && i < 12; i += 3) {
        const std::string sec(script[i]), key(script[i + 1]), value(script[i + 2]);
        if (!usableSection(sec) || !usableKey(key)) continue;
        try {
            checkWrite(ini, sec, key, value);
            checkReads(ini);
        } catch (const EIniFileException& e) {
            fuzz::failed("no write error", __FILE__, __LINE__, e.what());
        }
    }
    if (!script.empty() && usableSection(script[0])) {
        checkErase(ini, std::string(script[0]));
        checkReads(ini);
    }
    return 0;
}
