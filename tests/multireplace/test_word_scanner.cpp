#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "multireplace/ReplaceRules.h"
#include "multireplace/WordScanner.h"

namespace {

// What the scanner must answer: the words whose upper-cased form occurs in
// the upper-cased text.
std::vector<bool> occurring(const std::vector<std::string>& words, const std::string& text) {
    const std::string up = UpperCaseAZ(text);
    std::vector<bool> out;
    for (const auto& w : words) out.push_back(!w.empty() && up.find(UpperCaseAZ(w)) != std::string::npos);
    return out;
}

std::vector<bool> scanned(const TWordScanner& s, std::size_t words, const std::string& text) {
    std::vector<std::uint32_t> marks(words, 0);
    s.Scan(text, marks, 7);
    std::vector<bool> out;
    for (auto m : marks) out.push_back(m == 7);
    return out;
}

}  // namespace

TEST(WordScanner, FindsEveryOccurringWord) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> texts;
    } cases[] = {
        // Words inside words, sharing prefixes and suffixes (failure links).
        {{"he", "she", "his", "hers", "e", "HERS"}, {"ushers", "his", "shhe", "h", "", "SHE"}},
        {{"a", "aa", "aaa", "ab", "ba"}, {"aaaa", "bab", "b", "Ab"}},
        // The same word twice, an empty word, bytes above 127 and blanks.
        {{"x y", "x y", "", "\xc3\xa9t\xc3\xa9", "\xff"}, {"X Y", "x  y", "\xc3\xa9T\xc3\xa9", "\xc3\x89t\xc3\xa9 \xff"}},
        {{"END", "end;", "begin", "IN", "interface"}, {"Interface\tEND;", "BeGiN in", "int"}},
    };
    for (const auto& c : cases) {
        TWordScanner s;
        s.Build(c.words);
        for (const auto& t : c.texts) EXPECT_EQ(scanned(s, c.words.size(), t), occurring(c.words, t)) << t;
    }

    // Many random words over a small alphabet, so that they overlap a lot.
    std::mt19937 rng(12345);
    const std::string alphabet = "abAB_ \t";
    auto random = [&](std::size_t maxLen) {
        std::string s(1 + rng() % maxLen, ' ');
        for (char& ch : s) ch = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> words;
        for (int i = 0; i < 40; ++i) words.push_back(random(5));
        TWordScanner s;
        s.Build(words);
        for (int i = 0; i < 50; ++i) {
            const std::string t = random(40);
            ASSERT_EQ(scanned(s, words.size(), t), occurring(words, t)) << round << " [" << t << "]";
        }
    }
}
