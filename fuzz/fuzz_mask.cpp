// The Windows wildcard matcher. Input: the first line is a mask, every further
// line a name. Checked against a plain backtracking reading of the same rules
// (a second, independent implementation), and against what must hold whatever
// the implementation: "*" and "*.*" take every name, a name without wildcards
// takes itself, case (a-z only) never matters, a mask without wildcards is a
// name compared ignoring case.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/findfile.h"

namespace {

char upperAZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerAZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string mapped(std::string_view s, char (*f)(char)) {
    std::string out(s);
    for (char& c : out) c = f(c);
    return out;
}

bool equalIgnoringAZ(std::string_view a, std::string_view b) {
    return a.size() == b.size() && mapped(a, upperAZ) == mapped(b, upperAZ);
}

// The rules as the directory search reads a mask:
//   '?'  one character other than '.', or nothing at a '.' or the name's end;
//   '*'  any run; but before a '.', any run that does not take the name's last '.';
//   '.'  before '?', '*' or the mask's end: a '.', or nothing at the name's end;
//   anything else: that byte, a-z ignoring case.
class Reference {
public:
    Reference(std::string_view mask, std::string_view name)
        : mask_(mask), name_(name), lastDot_(name.rfind('.')),
          memo_((mask.size() + 1) * (name.size() + 1), -1) {}

    bool run() {
        if (mask_ == "*" || mask_ == "*.*") return true;
        return at(0, 0);
    }

private:
    bool at(std::size_t mi, std::size_t ni) {
        signed char& m = memo_[mi * (name_.size() + 1) + ni];
        if (m < 0) m = step(mi, ni) ? 1 : 0;
        return m == 1;
    }

    bool step(std::size_t mi, std::size_t ni) {
        const std::size_t n = name_.size();
        if (mi == mask_.size()) return ni == n;
        const char c = mask_[mi];
        const char next = mi + 1 < mask_.size() ? mask_[mi + 1] : '\0';
        const bool atNameEnd = ni == n;
        if (c == '?') {
            if (!atNameEnd && name_[ni] != '.' && at(mi + 1, ni + 1)) return true;
            return (atNameEnd || name_[ni] == '.') && at(mi + 1, ni);
        }
        if (c == '*') {
            for (std::size_t k = ni;; ++k) {
                if (at(mi + 1, k)) return true;
                if (k == n) return false;
                if (next == '.' && k == lastDot_) return false;  // the run would take the last '.'
            }
        }
        if (c == '.' && (mi + 1 == mask_.size() || next == '?' || next == '*')) {
            if (!atNameEnd && name_[ni] == '.' && at(mi + 1, ni + 1)) return true;
            return atNameEnd && at(mi + 1, ni);
        }
        return !atNameEnd && upperAZ(name_[ni]) == upperAZ(c) && at(mi + 1, ni + 1);
    }

    std::string_view mask_, name_;
    std::size_t lastDot_;
    std::vector<signed char> memo_;
};

bool hasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ls = fuzz::lines(fuzz::asText(data, size));
    if (ls.empty()) return 0;
    const std::string_view mask = ls[0];
    std::vector<std::string_view> names(ls.begin() + 1, ls.end());
    names.push_back(mask);  // a mask is a name too
    for (const std::string_view name : names) {
        const bool got = MatchesMask(name, mask);
        const std::string detail = "name " + fuzz::shown(name) + " mask " + fuzz::shown(mask);
        FUZZ_CHECK_MSG(got == Reference(mask, name).run(), detail);
        FUZZ_CHECK_MSG(MatchesMask(name, "*") && MatchesMask(name, "*.*"), detail);
        FUZZ_CHECK_MSG(MatchesMask(mapped(name, upperAZ), mask) == got, detail);
        FUZZ_CHECK_MSG(MatchesMask(mapped(name, lowerAZ), mapped(mask, upperAZ)) == got, detail);
        if (!hasWildcards(name)) FUZZ_CHECK_MSG(MatchesMask(name, name), detail);
        if (!hasWildcards(mask)) {
            // A trailing '.' of the mask also takes a name that has nothing there.
            const bool expect = equalIgnoringAZ(name, mask) ||
                                (!mask.empty() && mask.back() == '.' && equalIgnoringAZ(name, mask.substr(0, mask.size() - 1)));
            FUZZ_CHECK_MSG(got == expect, detail);
        }
        // "*." takes every name without a '.', no name with a byte after its last '.'.
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) FUZZ_CHECK_MSG(MatchesMask(name, "*."), detail);
        else if (dot + 1 < name.size()) FUZZ_CHECK_MSG(!MatchesMask(name, "*."), detail);
    }
    return 0;
}
