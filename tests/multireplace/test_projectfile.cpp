/*
 * Checks how the lines of a Delphi project file become entries for a list of source files. Each
 * case passes a project path, its lines and the entries already listed to ImportProjectLines, then
 * compares the names to add and the flag that tells whether a unit was among them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multireplace/ProjectFile.h"

namespace {

using Lines = std::vector<std::string>;

// Only the two "in" lines name files here. Unit1 also has a form in braces and so brings a .dfm,
// while "Forms," and the {$R} line add nothing.
const Lines kProject = {
    "program Project1;",
    "",
    "uses",
    "  Forms,",
    "  Unit1 in 'Unit1.pas' {Form1},",
    "  Unit2 in 'Unit2.pas';",
    "",
    "{$R *.RES}",
    "",
    "begin",
    "  Application.Initialize;",
    "  Application.Run;",
    "end.",
};

TEST(ProjectFile, Cases)
{
    struct Case {
        const char* name;
        std::string project;
        Lines lines;
        Lines existing;
        Lines added;
        // Stays false when the project file is the only new entry.
        bool unitAdded;
    };
    // Names are added in lower case, the project first and without its folder or drive. Tokens are
    // cut at blanks, so 'My Dir\U3.pas' yields just "my". A .dfm comes only along with a newly
    // added unit: when Unit1.PAS is already listed, unit1.dfm is not added either. A repeat within
    // the project is dropped as well.
    const Case cases[] = {
        {"form unit and plain unit", "C:\\WORK\\Project1.DPR", kProject, {},
         {"project1.dpr", "unit1.pas", "unit1.dfm", "unit2.pas"}, true},
        {"transferred twice adds nothing", "C:\\WORK\\Project1.DPR", kProject,
         {"project1.dpr", "unit1.pas", "unit1.dfm", "unit2.pas"}, {}, false},
        {"entries compared ignoring case", "C:\\WORK\\Project1.DPR", kProject, {"PROJECT1.DPR", "Unit1.PAS"},
         {"unit2.pas"}, true},
        {"a full-path entry is another text", "C:\\WORK\\Project1.DPR", kProject, {"C:\\WORK\\unit2.pas"},
         {"project1.dpr", "unit1.pas", "unit1.dfm", "unit2.pas"}, true},
        {"empty project adds itself alone", "C:\\WORK\\EMPTY.DPR", {}, {}, {"empty.dpr"}, false},
        {"name after a drive colon", "D:Proj.dpr", {}, {}, {"proj.dpr"}, false},
        {"path with blanks: the third token", "C:\\P.DPR", {"  U3 in 'My Dir\\U3.pas' {F3},"}, {},
         {"p.dpr", "my"}, true},
        {"in upper case, unit in a sub-folder", "C:\\P.DPR", {"  U4 IN 'sub\\U4.PAS' {Form4};"}, {},
         {"p.dpr", "sub\\u4.pas", "sub\\u4.dfm"}, true},
        {"no dot in the line", "C:\\P.DPR", {"  U5 in Unit5 {F5}"}, {}, {"p.dpr"}, false},
        {"a line that is no unit line", "C:\\P.DPR", {"x := a in b.c;", "{$R *.RES}"}, {},
         {"p.dpr"}, false},
        {"form only with four tokens and a brace", "C:\\P.DPR",
         {"U6 in 'U6.pas' {F6} extra", "U7 in 'U7.pas' F7"}, {}, {"p.dpr", "u6.pas", "u7.pas"}, true},
        {"dot only outside the third token", "C:\\P.DPR", {"U8 in 'U8' {F8.x}"}, {}, {"p.dpr", "u8"}, true},
        {"a unit listed twice adds once", "C:\\P.DPR", {"U1 in 'U1.pas' {F1},", "U1 in 'u1.PAS' {F1};"}, {},
         {"p.dpr", "u1.pas", "u1.dfm"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectImport r = ImportProjectLines(c.project, c.lines, c.existing);
        EXPECT_EQ(r.added, c.added);
        EXPECT_EQ(r.unitAdded, c.unitAdded);
    }
}

}  // namespace
