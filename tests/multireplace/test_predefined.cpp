/*
 * Checks the ready-made replacement lists that AddPredefinedList appends to a vector of lines. The
 * keyword lists are built from word tables in three case modes, while "Delphi to InfoPower" holds
 * conversion rules. One table of expected sizes, first, last and sample lines drives the checks of
 * content and name order. Other tests fix the order of the word tables, the handling of unknown
 * names and the exact text AddKeywordRules writes for each option.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "multireplace/PredefinedLists.h"

namespace {

std::vector<std::string> listOf(const std::string& name)
{
    std::vector<std::string> lines;
    AddPredefinedList(lines, name);
    return lines;
}

struct ListCase {
    const char* name;
    std::size_t lines;
    const char* first;
    const char* last;
    std::size_t sampleAt;
    const char* sample;
};

// Padded rules: old and new each padded to 15, then " /W /U".
const ListCase kLists[] = {
    {"Pascal Upper Case", 63, "// Replacement List to Force Pascal Reserved Words to Upper Case",
     "xor            XOR             /W /U", 3, "array          ARRAY           /W /U"},
    {"Pascal Lower Case", 63, "// Replacement List to Force Pascal Reserved Words to Lower Case",
     "XOR            xor             /W /U", 25, "IMPLEMENTATION implementation  /W /U"},
    {"Pascal Word Cap", 63, "// Replacement List to Force Pascal Reserved Words to Word Cap",
     "xor            Xor             /W /U", 25, "implementation Implementation  /W /U"},
    {"PowerBuilder Upper Case", 84, "// Replacement List to Force PowerBuilder Reserved Words to Upper Case",
     "within         WITHIN          /W /U", 78, "updateable     UPDATEABLE      /W /U"},
    {"PowerBuilder Lower Case", 84, "// Replacement List to Force PowerBuilder Reserved Words to Lower Case",
     "WITHIN         within          /W /U", 2, "AND            and             /W /U"},
    {"PowerBuilder Word Cap", 84, "// Replacement List to Force PowerBuilder Reserved Words to Word Cap",
     "within         Within          /W /U", 21, "elseif         Elseif          /W /U"},
    {"SQL Upper Case", 79, "// Replacement List to Force SQL Reserved Words to Upper Case",
     "order by~~~ORDER BY~~~/W~~~/U", 73, "with           WITH            /W /U"},
    {"SQL Lower Case", 79, "// Replacement List to Force SQL Reserved Words to Lower Case",
     "ORDER BY~~~order by~~~/W~~~/U", 74, "CHECK OPTION~~~check option~~~/W~~~/U"},
    {"SQL Word Cap", 79, "// Replacement List to Force SQL Reserved Words to Word Cap",
     "order by~~~Order By~~~/W~~~/U", 77, "group by~~~Group By~~~/W~~~/U"},
    {"Delphi to InfoPower", 19, "// Replacement List to Convert", "DB;~~~DB, wwDatSrc;~~~/W~~~/U", 9,
     "LookupDisplay                   /DFMx /U /D"},
};

TEST(PredefinedLists, EachListOnAnEmptyMemo)
{
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = listOf(c.name);
        // Stops here on a wrong size, because front, back and the sample index below rely on it.
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines.front(), c.first);
        EXPECT_EQ(lines.back(), c.last);
        EXPECT_EQ(lines[c.sampleAt], c.sample);
        // The keyword lists have a line of one blank after the heading; the conversion list is
        // left out of this check.
        if (std::string(c.name) != "Delphi to InfoPower") {
            EXPECT_EQ(lines[1], " ");
        }
    }
}

TEST(PredefinedLists, NamesInTheBoxOrder)
{
    std::vector<std::string> names;
    for (const ListCase& c : kLists)
        names.emplace_back(c.name);
    EXPECT_EQ(PredefinedListNames(), names);
}

// The order of a table is the order of the rules in its list, so moving a word changes the lists
// and the samples above. Other tests also pick words by index, such as SqlWords[72].
TEST(PredefinedLists, FirstAndLastWordOfEachTable)
{
    EXPECT_EQ(PascalWords.size(), 61u);
    EXPECT_EQ(SqlWords.size(), 77u);
    EXPECT_EQ(PowerBuilderWords.size(), 82u);
    EXPECT_EQ(PascalWords.front().word(), "and");
    EXPECT_EQ(PascalWords.back().word(), "xor");
    EXPECT_EQ(SqlWords.front().word(), "all");
    EXPECT_EQ(SqlWords[69].word(), "while");  // the table's own order: while before where
    EXPECT_EQ(SqlWords[70].word(), "where");
    EXPECT_EQ(SqlWords.back().word(), "order by");
    EXPECT_EQ(PowerBuilderWords.front().word(), "and");
    EXPECT_EQ(PowerBuilderWords.back().word(), "within");
}

TEST(PredefinedLists, AppendsAfterWhatTheMemoHoldsAndTwiceMeansTwice)
{
    std::vector<std::string> lines = {"mine yours"};
    AddPredefinedList(lines, "Delphi to InfoPower");
    AddPredefinedList(lines, "Delphi to InfoPower");
    // One line of its own plus twice 19 makes 39, so the second heading is at 1 + 19 = 20.
    ASSERT_EQ(lines.size(), 39u);
    EXPECT_EQ(lines[0], "mine yours");
    EXPECT_EQ(lines[1], "// Replacement List to Convert");
    EXPECT_EQ(lines[20], "// Replacement List to Convert");
}

// A name has to match in full: other letter case, a trailing blank or only the first word finds no
// list, and the memo stays as it was.
TEST(PredefinedLists, UnknownNamesAppendNothing)
{
    for (const char* name : {"", "pascal upper case", "Pascal Upper Case ", "SQL"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(listOf(name).empty());
    }
}

TEST(PredefinedLists, TwoWordEntriesUseTheTripleTildeEveryOtherLineIsPadded)
{
    const std::vector<std::string> lines = listOf("SQL Upper Case");
    std::size_t tilde = 0;
    // Starts at 2 to skip the heading and the blank line, which do not have the shape of a rule.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.find("~~~") != std::string::npos) {
            ++tilde;
            EXPECT_NE(l.find(' '), std::string::npos) << l;  // the inner blank stays
        } else {
            // 15 for the old word, 15 for the new one and 6 for " /W /U" make 36, so the options
            // start at 30.
            ASSERT_EQ(l.size(), 36u) << l;
            EXPECT_EQ(l.substr(30), " /W /U") << l;
        }
    }
    EXPECT_EQ(tilde, 5u);
}

// Options are written in the order /W, /U, /D, /V, and those switched off leave no gap. With none
// set the line ends in the padding of the new word and is 30 long. The mode decides both sides:
// UpToLow writes the old word in upper case, the other two in lower case.
TEST(PredefinedLists, KeywordRuleOptionsInOrder)
{
    struct Case {
        bool w, u, d, v;
        const char* mode;
        const char* expected;
    };
    const Case cases[] = {
        {false, false, false, false, "LowToUp", "begin          BEGIN          "},
        {true, true, true, true, "LowToUp", "begin          BEGIN           /W /U /D /V"},
        {false, false, true, true, "UpToLow", "BEGIN          begin           /D /V"},
        {false, true, false, false, "WordCap", "begin          Begin           /U"},
    };
    const TKeyword begin[] = {PascalWords[4]};
    const TKeyword two[] = {SqlWords[72]};  // check option
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> lines;
        AddKeywordRules(lines, begin, c.mode, c.w, c.u, c.d, c.v);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.expected);
    }
    // An entry with an inner blank needs ~~~ between all its parts, the options included, since a
    // blank could no longer separate them. WordCap raises the first letter of both words.
    std::vector<std::string> lines;
    AddKeywordRules(lines, two, "WordCap", true, false, true, true);
    EXPECT_EQ(lines, std::vector<std::string>{"check option~~~Check Option~~~/W~~~/D~~~/V"});
}

}  // namespace
