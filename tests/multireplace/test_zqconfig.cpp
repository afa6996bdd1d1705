/*
 * Checks the text form of a set-up in both directions, with no window involved. Going out,
 * BuildConfigLines turns a ZQSetup into lines and JoinConfigLines into text; coming back,
 * SplitTextLines cuts text into lines and ReadConfigLines turns them into a corrupted flag and an
 * ordered list of steps. The reader tests compare those steps as short strings made by describe,
 * so both content and order count. One filled set-up serves the writer test and the round trip.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multireplace/ZQConfig.h"

namespace {

using Lines = std::vector<std::string>;

ZQSetup fullSetup()
{
    ZQSetup s;
    s.sourcePath = "C:\\WORK\\My Src";
    s.sourceFiles = {"unit1.pas", "C:\\OTHER\\b.dfm"};
    s.destPath = "D:\\OUT";
    // The blank entries test both directions: the writer keeps each as a line of its own, while
    // the reader makes no step from a blank line.
    s.replacementList = {"begin BEGIN /W", "", "a b~~~c d", ""};
    s.findOnly = true;
    s.verbose = false;
    s.noResults = true;
    s.sameDir = true;
    s.subDirs = true;
    s.subDirsMask = "*.PAS;*.INC";
    s.hexDump = false;
    s.inTextCmntDelim = "Pascal:{ };(* *)";
    // Still written, as "EndOfLineCmntDelim=", but the reader gives no step for an empty text
    // value, so no "eol:" step comes back in the round trip.
    s.endOfLineCmntDelim = "";
    s.excludeComments = true;
    return s;
}

TEST(ZQConfigWriter, LinesInTheFormatsOrder)
{
    // The two blanks before [Options] have different sources: the first is the last entry of the
    // replacement list, the second closes the section.
    const Lines expected = {
        "[SourceDir]", "C:\\WORK\\My Src", "",
        "[SourceFiles]", "unit1.pas", "C:\\OTHER\\b.dfm", "",
        "[DestDir]", "D:\\OUT", "",
        "[ReplacementList]", "begin BEGIN /W", "", "a b~~~c d", "", "",
        "[Options]", "FindOnly=Y", "Verbose=N", "NoResults=Y", "SameDir=Y", "SubDirs=Y",
        "SubDirsMask=*.PAS;*.INC", "HexDump=N", "InTextCmntDelim=Pascal:{ };(* *)", "EndOfLineCmntDelim=",
        "ExcludeComments=Y",
    };
    EXPECT_EQ(BuildConfigLines(fullSetup()), expected);
}

TEST(ZQConfigWriter, MaskOnlyWithAllSubDirectoriesAndEmptySetUp)
{
    ZQSetup s;
    s.subDirsMask = "*.PAS";  // not written: All sub-directories is unchecked
    // An empty path still takes a line, so [SourceDir] is followed by two blanks, the path and the
    // section's end. An empty list takes none, so [SourceFiles] is followed by the closing blank
    // alone.
    const Lines expected = {
        "[SourceDir]", "", "", "[SourceFiles]", "", "[DestDir]", "", "", "[ReplacementList]", "", "[Options]",
        "FindOnly=N", "Verbose=N", "NoResults=N", "SameDir=N", "SubDirs=N", "HexDump=N", "InTextCmntDelim=",
        "EndOfLineCmntDelim=", "ExcludeComments=N",
    };
    EXPECT_EQ(BuildConfigLines(s), expected);
}

TEST(ZQConfigWriter, EveryLineEndsWithCrLf)
{
    EXPECT_EQ(JoinConfigLines({"[SourceDir]", "", "x"}), "[SourceDir]\r\n\r\nx\r\n");
    // No lines give no text at all, not a lone CR LF.
    EXPECT_EQ(JoinConfigLines({}), "");
}

TEST(ZQConfigText, LineEndsOfEitherSystem)
{
    struct Case {
        const char* name;
        std::string text;
        Lines lines;
    };
    // CR LF counts as one end, a CR or LF alone as one too. In "a\r\r\nb" the first CR ends "a"
    // and the CR LF then ends an empty line, giving a, "", b. An end at the very end of the text
    // opens no further line, so "\r\n" is one empty line and "" is none.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"no last end", "a\r\nb", {"a", "b"}},
        {"mixed", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines kept", "a\r\n\r\n\nb\r\n", {"a", "", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"empty text", "", {}},
        {"one end", "\r\n", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitTextLines(c.text), c.lines);
    }
}

// A step written compactly for the tables: "src:..", "file:..", "dest:..",
// "rl:..", "FindOnly=1", "mask:..", "intext:..", "eol:..".
std::string describe(const ZQStep& s)
{
    // Both tables are indexed by the enumerators' values, so their order must follow the
    // enumerations in ZQStep; a value inserted there without a change here would label steps
    // wrongly.
    static const char* checks[] = {"FindOnly", "Verbose", "NoResults", "SameDir", "SubDirs", "HexDump",
                                   "ExcludeComments"};
    static const char* values[] = {"intext", "eol", "mask"};
    switch (s.kind) {
    case ZQStep::SourcePath: return "src:" + s.text;
    case ZQStep::SourceFile: return "file:" + s.text;
    case ZQStep::DestPath: return "dest:" + s.text;
    case ZQStep::ReplacementLine: return "rl:" + s.text;
    case ZQStep::Check: return std::string(checks[static_cast<int>(s.check)]) + (s.on ? "=1" : "=0");
    case ZQStep::TextValue: return std::string(values[static_cast<int>(s.textValue)]) + ":" + s.text;
    }
    return "?";
}

// Keeps the order of the steps, which matters because the window applies them one after another.
Lines describeAll(const ZQConfigReading& r)
{
    Lines out;
    for (const ZQStep& s : r.steps)
        out.push_back(describe(s));
    return out;
}

TEST(ZQConfigReader, Cases)
{
    struct Case {
        const char* name;
        // The first line must be exactly [SourceDir] and a second line must follow, or the text is
        // corrupted and gives no steps.
        std::string text;
        bool corrupted;
        // A section ends only at the one header expected next. Without [SourceFiles], the lines
        // "[Options]" and "FindOnly=Y" are therefore read as two more source paths.
        Lines steps;
    };
    // In the options a key is matched with its case, anywhere in the line, and the reader's own
    // key order decides between two: "InTextCmntDelim=FindOnly=Y" sets FindOnly. A boolean is on
    // only if the line's last character is Y, so "NY" is on while "Yes" and "Y " are off. A text
    // value starts after the first "=", so "X=SubDirsMask=*.C" gives the mask "SubDirsMask=*.C".
    const Case cases[] = {
        {"lower-case first header", "[sourcedir]\r\nC:\\A\r\n", true, {}},
        {"one line only", "[SourceDir]\r\n", true, {}},
        {"empty file", "", true, {}},
        {"blank before the header", " [SourceDir]\r\nC:\\A\r\n", true, {}},
        {"whole file in order",
         "[SourceDir]\r\nC:\\A\r\n\r\n[SourceFiles]\r\nu.pas\r\n\r\n[DestDir]\r\nC:\\B\r\n\r\n"
         "[ReplacementList]\r\nx y\r\n\r\nz w /V\r\n\r\n[Options]\r\nFindOnly=Y\r\nVerbose=N\r\n",
         false,
         {"src:C:\\A", "file:u.pas", "dest:C:\\B", "rl:x y", "rl:z w /V", "FindOnly=1", "Verbose=0"}},
        {"missing [SourceFiles] runs on into the source path",
         "[SourceDir]\r\nC:\\A\r\n\r\n[Options]\r\nFindOnly=Y\r\n", false,
         {"src:C:\\A", "src:[Options]", "src:FindOnly=Y"}},
        {"booleans in the options section",
         "[SourceDir]\r\n[SourceFiles]\r\n[DestDir]\r\n[ReplacementList]\r\n[Options]\r\n"
         "FindOnly=y\r\nVerbose=Y \r\nHexDump=Yes\r\nNoResults=NY\r\n  SameDir=Y\r\n",
         false,
         {"FindOnly=0", "Verbose=0", "HexDump=0", "NoResults=1", "SameDir=1"}},
        {"file order kept: SubDirs before SameDir",
         "[SourceDir]\r\n[SourceFiles]\r\n[DestDir]\r\n[ReplacementList]\r\n[Options]\r\n"
         "SubDirs=Y\r\nSameDir=Y\r\n",
         false,
         {"SubDirs=1", "SameDir=1"}},
        {"missing [DestDir] runs on into the source files",
         "[SourceDir]\r\nC:\\A\r\n[SourceFiles]\r\na.pas\r\n\r\n[Destdir]\r\nC:\\B\r\n[ReplacementList]\r\n"
         "x y\r\n[Options]\r\nFindOnly=Y\r\n",
         false,
         {"src:C:\\A", "file:a.pas", "file:[Destdir]", "file:C:\\B", "file:[ReplacementList]", "file:x y",
          "file:[Options]", "file:FindOnly=Y"}},
        {"every source and destination line applied in turn",
         "[SourceDir]\r\nC:\\A\r\nC:\\B\r\n[SourceFiles]\r\n[DestDir]\r\nD:\\X\r\n\r\nD:\\Y\r\n", false,
         {"src:C:\\A", "src:C:\\B", "dest:D:\\X", "dest:D:\\Y"}},
        {"text values after the first =, an empty one gives no step",
         "[SourceDir]\r\n[SourceFiles]\r\n[DestDir]\r\n[ReplacementList]\r\n[Options]\r\n"
         "InTextCmntDelim=\r\nEndOfLineCmntDelim=C=:;\r\nSubDirsMask=*.PAS\r\nX=SubDirsMask=*.C\r\n",
         false,
         {"eol:C=:;", "mask:*.PAS", "mask:SubDirsMask=*.C"}},
        {"first key in the table's order decides",
         "[SourceDir]\r\n[SourceFiles]\r\n[DestDir]\r\n[ReplacementList]\r\n[Options]\r\n"
         "InTextCmntDelim=FindOnly=Y\r\nUnknown=Y\r\nfindonly=Y\r\n",
         false,
         {"FindOnly=1"}},
        {"LF line ends",
         "[SourceDir]\nC:\\A\n\n[SourceFiles]\nu.pas\n\n[DestDir]\nC:\\B\n\n[ReplacementList]\nx y\n\n"
         "[Options]\nSameDir=Y\nSubDirs=Y\nSubDirsMask=*.PAS\n",
         false,
         {"src:C:\\A", "file:u.pas", "dest:C:\\B", "rl:x y", "SameDir=1", "SubDirs=1", "mask:*.PAS"}},
        {"source files taken as they stand",
         "[SourceDir]\r\n[SourceFiles]\r\na.pas\r\na.pas\r\n A.PAS\r\n", false,
         {"file:a.pas", "file:a.pas", "file: A.PAS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZQConfigReading r = ReadConfigLines(SplitTextLines(c.text));
        EXPECT_EQ(r.corrupted, c.corrupted);
        EXPECT_EQ(describeAll(r), c.steps);
    }
}

TEST(ZQConfigReader, WhatTheWriterWroteComesBackWithoutEmptyLines)
{
    const ZQSetup s = fullSetup();
    const ZQConfigReading r = ReadConfigLines(SplitTextLines(JoinConfigLines(BuildConfigLines(s))));
    ASSERT_FALSE(r.corrupted);
    // Fewer steps than lines written: headers, blank lines and the empty end-of-line value give
    // none. SameDir comes before SubDirs and the delimiters before ExcludeComments, an order the
    // window depends on when it applies them.
    const Lines expected = {
        "src:C:\\WORK\\My Src", "file:unit1.pas", "file:C:\\OTHER\\b.dfm", "dest:D:\\OUT",
        "rl:begin BEGIN /W", "rl:a b~~~c d",
        "FindOnly=1", "Verbose=0", "NoResults=1", "SameDir=1", "SubDirs=1", "mask:*.PAS;*.INC", "HexDump=0",
        "intext:Pascal:{ };(* *)", "ExcludeComments=1",
    };
    EXPECT_EQ(describeAll(r), expected);
}

TEST(ZQConfigReader, LineNumbersAreNotSixteenBit)
{
    Lines lines = {"[SourceDir]", "C:\\A", "[SourceFiles]"};
    // 70000 files go past 65535, where a 16-bit line counter would wrap.
    for (int i = 0; i < 70000; ++i)
    {
        std::string name = "f";
        name += std::to_string(i);
        name += ".pas";
        lines.push_back(std::move(name));
    }
    lines.push_back("[DestDir]");
    lines.push_back("C:\\B");
    const ZQConfigReading r = ReadConfigLines(lines);
    // One source path, 70000 files and one destination make 70002 steps. The source path has index
    // 0, so file number i has index i + 1 and f69999.pas is at 70000.
    ASSERT_EQ(r.steps.size(), 70002u);
    EXPECT_EQ(describe(r.steps[70000]), "file:f69999.pas");
    EXPECT_EQ(describe(r.steps.back()), "dest:C:\\B");
}

}  // namespace
