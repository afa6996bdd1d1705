// The form-file pass over built forms: what it finds, asks, lists and counts,
// the hex context of its questions, and the forms it writes (or refuses to
// write); then form files in a whole run.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "common/fixture.h"
#include "multireplace/FormPass.h"
#include "multireplace/PredefinedLists.h"
#include "multireplace/ReplaceRules.h"
#include "multireplace/RunDriver.h"
#include "platform/replacefile.h"
#include "scripted_driver_host.h"
#include "scripted_run_host.h"

namespace {

using Answers = std::vector<TConfirmAnswer>;
// Short names keep the answer lists in the case table readable; the host gives them out in the
// order the questions come.
constexpr TConfirmAnswer Yes = TConfirmAnswer::Yes, No = TConfirmAnswer::No, All = TConfirmAnswer::All,
                         Ignore = TConfirmAnswer::Ignore, Cancel = TConfirmAnswer::Cancel;

// Also keeps what the process memo showed when each question was asked.
struct QuestionHost : ScriptedRunHost {
    // One snapshot per question, so memoAtQuestion[i] belongs to questions[i].
    std::vector<std::vector<std::string>> memoAtQuestion;
    TConfirmAnswer confirm(const std::string& question) override {
        // The copy has to be taken before the answer is given: the memo is cleared once the
        // question is answered, so a look at it after the pass finds nothing.
        memoAtQuestion.push_back(memo);
        return ScriptedRunHost::confirm(question);
    }
};

// The position (first character, 6 hex digits) of the n-th place where name
// stands with its length byte.
std::string at(const std::string& form, const std::string& name, int nth = 0) {
    // The length byte makes the match exact. "Table1" is searched as 06 followed by its six
    // letters, so Table12, whose length byte is 07, does not count as a place, and neither does
    // the caption "Table1 x".
    const std::string pattern = static_cast<char>(name.size()) + name;
    std::size_t p = form.find(pattern);
    while (p != std::string::npos && nth-- > 0) p = form.find(pattern, p + 1);
    // A name that is missing fails the test but does not stop it; the empty string then spoils the
    // expected line as well.
    if (p == std::string::npos) {
        ADD_FAILURE() << "no " << name;
        return {};
    }
    char s[32];
    // p is the place of the length byte, so p + 1 is the first character: a length byte at 2F
    // gives "000030". The pass lists the same position.
    std::snprintf(s, sizeof s, "%06zX", p + 1);
    return s;
}

// The last of the four header lines, standing under the column titles.
const std::string kDashes = "  ------   " + std::string(22, '-');

// Component and identifier Table1, and Table1 where no name stands.
TFormWriter tablesForm(const std::string& table = "Table1", const std::string& ident = "Table1",
                       const std::string& upper = "TABLE1") {
    // The defaults give the source form. The same builder with new names gives the form expected
    // after the pass, so a comparison of whole files also covers length bytes and everything
    // around the names.
    TFormWriter w;
    // In stream order Table1 has its length byte in the binary data, then as the component, then
    // as the identifier. TABLE1 has it once, behind them all. The binary value needs its explicit
    // length of 7: one length byte and six letters.
    w.BeginObject("TForm1", "Form1")
        .Property("Caption").String("Table1 x")
        .Property("Data").Binary(std::string("\x06Table1", 7))
        .BeginObject("TTable", table).EndObject()
        .BeginObject("TTable", "Table12").EndObject()
        .BeginObject("TDataSource", "DataSource1").Property("DataSet").Ident(ident).EndObject()
        .BeginObject("TDataSource", "DataSource2").Property("DataSet").Ident(upper).EndObject()
        .EndObject();
    return w;
}

// Four kinds of value (a number, a string, a Boolean and a list) to see how each is worded when a
// property is deleted with its assignment.
TFormWriter valuesForm(bool withLeft = true, bool withCaption = true) {
    TFormWriter w;
    w.BeginObject("TForm1", "Form1");
    if (withLeft) w.Property("Left").Int(-300);
    if (withCaption) w.Property("Caption").String("Hello");
    w.Property("Visible").Bool(true)
        .Property("Items.Strings").BeginList().String("a").String("string").String("list").EndList()
        .EndObject();
    return w;
}

// Runs the pass directly, without the run driver. A test sets its rules with useList, then process
// writes the source form, opens it and hands it to the pass; what came of it is read from run,
// host and the temporary tree. Each test gets a fresh fixture, but the cases inside one test share
// it.
class FormPassTest : public ::testing::Test {
protected:
    // The order of these members matters: drives needs the tree's root, run points to host and
    // pass refers to run. Each must be built after what it uses and destroyed before it.
    TempTree tree;
    // Maps drive C to the temporary tree, so "C:\src\f.dfm" in a message is the file that tree
    // calls "src/f.dfm".
    ScopedDrives drives{{{'C', tree.root()}}};
    QuestionHost host;
    TRunState run{&host};
    std::vector<TReplaceRule> rules;
    TFormPass pass{run};
    bool cancelled = false;

    void SetUp() override {
        tree.mkdir("src");
        tree.mkdir("dest");
        run.PumpInterval = std::chrono::milliseconds(0);
    }
    // The hooks are global and would outlive the test. Some of them hold references to local
    // variables of the test body, which are gone by now, so they must be taken out before any
    // other file is replaced or written.
    void TearDown() override {
        plat::setReplaceRenameHook(nullptr);
        plat::setWriteFailureHook(nullptr);
    }

    // The pass works on the fixture's own rules and changes them as it goes. A test can therefore
    // read in rules what the pass switched off, and a rule stays off for the next file until the
    // list is parsed again.
    void useList(const std::vector<std::string>& lines) {
        ParseReplacementList(lines, rules);
        pass.SetRules(&rules);
    }
    // Each file as the run driver hands it over: opened once, never through a link.
    std::deque<TSourceFile> sources;
    // The file must already stand in src, since it is opened and measured here. Set FSameDir
    // before calling, as it decides which destination fields are filled.
    TTextFile fileFor(const std::string& name) {
        TTextFile f;
        f.sourcePath = f.sourceFile = "C:\\src\\" + name;
        // A deque does not move its elements when it grows at the end, so the pointers in
        // TTextFile values handed out earlier stay valid.
        f.source = &sources.emplace_back();
        f.source->Open(f.sourceFile);
        // An update in place goes through a temporary name beside the source: "x.dfm" gives
        // "x.~df". destFile stays empty in this case.
        if (run.Options.FSameDir) {
            f.tempName = name.substr(0, name.find('.')) + ".~df";
            f.destPath = "C:\\src\\" + f.tempName;
        } else {
            f.destPath = f.destFile = "C:\\dest\\" + name;
        }
        f.size = static_cast<std::int64_t>(std::filesystem::file_size(tree.path("src/" + name)));
        return f;
    }
    // The form is written before fileFor opens it. Each call therefore starts from the given
    // bytes, even when an earlier pass updated the file in place.
    bool process(const std::string& name, const std::string& form) {
        tree.write("src/" + name, form);
        run.FRunning = true;
        return pass.ProcessDfmFile(fileFor(name), cancelled);
    }
    // A set, because a directory is listed in no fixed order. Comparing all the names also shows
    // temporary files that were left behind.
    std::set<std::string> names(const std::string& rel) const {
        std::set<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(tree.path(rel))) out.insert(e.path().filename().string());
        return out;
    }
    // The lines that stand before the first hit of a file when replacing. There are four of them,
    // so the first hit is FResults[4].
    std::vector<std::string> replaceHeader(const std::string& name = "f.dfm") const {
        return {" ", "C:\\src\\" + name + " -> C:\\dest\\" + name, "  Offset   Old Value -> New Value", kDashes};
    }
};

// Takes the first list by value and extends that copy, so a header and the expected hits can be
// joined inside an expectation.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every case runs on one fixture with one of two forms. The expected lines are built from
// positions found in the source form, because the pass lists old offsets even when earlier
// replacements have made the new form longer.
TEST_F(FormPassTest, WhatIsFoundAskedListedAndCounted) {
    const std::string tables = tablesForm().Form();
    const std::string values = valuesForm().Form();
    // Table1 stands with its length byte in the binary data (0), as the
    // component (1) and as the identifier (2).
    const auto line = [&](int nth, const std::string& what) {
        return "  " + at(tables, "Table1", nth) + ":  Table1 -> " + what;
    };
    // A hit in binary data is listed but neither asked about nor counted. In the first case this
    // gives three lines but only two changes.
    const std::string inData = line(0, "NOT REPLACED (not a name in the form)");
    const std::string upper = "  " + at(tables, "TABLE1") + ":  TABLE1 -> wwTable1";
    const auto question = [&](int nth) {
        return "Replace \"Table1\" with \"wwTable1\" at " + at(tables, "Table1", nth) + "?";
    };
    // In the tie case both rules match Table1, the second because it ignores case, and the first
    // one wins with wwTable1; TABLE1 matches only the second rule and becomes xx. In the deletion
    // case the answers No, Yes, No, Yes leave Left and Visible in the form and give two changes.
    const struct Case {
        const char* what;
        std::vector<std::string> list;
        std::string form;
        bool findOnly;
        Answers answers;
        std::vector<std::string> results;  // after the file's header lines in replace mode
        std::vector<std::string> questions;
        // Hits taken in a form that gets written. Yes followed by Cancel gives 0, although the
        // first hit is listed as replaced, because no form is written. Find only counts each
        // listed hit, the one in the binary data included, and so gives 3.
        std::int64_t changes;
        // A pass that takes no hit still writes the destination: after Ignore it is the source
        // form unchanged. Only Cancel and find only leave none.
        std::string written;  // the destination ("" when none is written)
    } cases[] = {
        {"the component and the identifier, not Table12 nor inside a string", {"Table1 wwTable1 /DFM"}, tables, false,
         {}, {inData, line(1, "wwTable1"), line(2, "wwTable1")}, {}, 2, tablesForm("wwTable1", "wwTable1").Form()},
        {"ignoring case also TABLE1", {"Table1 wwTable1 /DFM /U"}, tables, false, {},
         {inData, line(1, "wwTable1"), line(2, "wwTable1"), upper}, {}, 3,
         tablesForm("wwTable1", "wwTable1", "wwTable1").Form()},
        {"a tie at one offset goes to the earlier rule", {"Table1 wwTable1 /DFM", "TABLE1 xx /DFM /U"}, tables, false,
         {}, {inData, line(1, "wwTable1"), line(2, "wwTable1"), "  " + at(tables, "TABLE1") + ":  TABLE1 -> xx"}, {}, 3,
         tablesForm("wwTable1", "wwTable1", "xx").Form()},
        {"deletions show their values",
         {"Left /DFMx /D /V", "Caption /DFMx /D /V", "Visible /DFMx /D /V", "Items.Strings /DFMx /D /V"}, values,
         false, {No, Yes, No, Yes},
         {"  " + at(values, "Left") + ":  Left -> NOT DELETED",
          "  " + at(values, "Caption") + ":  Caption -> DELETED INCLUDING ASSIGNMENT \"Hello\"",
          "  " + at(values, "Visible") + ":  Visible -> NOT DELETED",
          "  " + at(values, "Items.Strings") +
              ":  Items.Strings -> DELETED INCLUDING ASSIGNMENT \"('a','string','list')\""},
         {"Delete \"Left\" including its assignment \"-300\" at " + at(values, "Left") + "?",
          "Delete \"Caption\" including its assignment \"Hello\" at " + at(values, "Caption") + "?",
          "Delete \"Visible\" including its assignment \"True\" at " + at(values, "Visible") + "?",
          "Delete \"Items.Strings\" including its assignment \"('a','string','list')\" at " +
              at(values, "Items.Strings") + "?"},
         2,
         TFormWriter().BeginObject("TForm1", "Form1").Property("Left").Int(-300).Property("Visible").Bool(true)
             .EndObject().Form()},
        {"Ignore stops the rule", {"Table1 wwTable1 /DFM /V /U"}, tables, false, {Ignore},
         {inData, line(1, "NOT REPLACED, NO FURTHER REPLACEMENTS")}, {question(1)}, 0, tables},
        {"All stops the questions", {"Table1 wwTable1 /DFM /V /U"}, tables, false, {All},
         {inData, line(1, "wwTable1"), line(2, "wwTable1"), upper}, {question(1)}, 3,
         tablesForm("wwTable1", "wwTable1", "wwTable1").Form()},
        {"Cancel writes nothing", {"Table1 wwTable1 /DFM /V"}, tables, false, {Yes, Cancel},
         {inData, line(1, "wwTable1"), "C:\\src\\f.dfm -> C:\\dest\\f.dfm [form file not changed: run cancelled]"},
         {question(1), question(2)}, 0, ""},
        {"Find only lists every hit and asks nothing", {"Table1 x /DFM /V", "Left /DFMx /D"}, tables, true, {},
         {" ", "C:\\src\\f.dfm", "  Offset   Search Value", kDashes, "  " + at(tables, "Table1") + "   Table1",
          "  " + at(tables, "Table1", 1) + "   Table1", "  " + at(tables, "Table1", 2) + "   Table1"},
         {}, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The destination of the case before must go, or the check for its existence would pass
        // without anything having been written.
        std::filesystem::remove(tree.path("dest/f.dfm"));
        run.FResults.clear();
        run.FChangeCount = 0;
        run.FCancelled = false;
        run.Options.FFindOnly = c.findOnly;
        host.questions.clear();
        // Replaces the whole list, so answers an earlier case did not use cannot reach this one.
        host.confirmAnswers.assign(c.answers.begin(), c.answers.end());
        useList(c.list);
        EXPECT_TRUE(process("f.dfm", c.form));
        // Find only has a header of its own with other column titles, so these cases spell it out
        // in their results.
        EXPECT_EQ(run.FResults, c.findOnly ? c.results : replaceHeader() + c.results);
        EXPECT_EQ(host.questions, c.questions);
        EXPECT_EQ(run.FChangeCount, c.changes);
        // cancelled is set by the pass through its argument. It must also be false again in the
        // case after the cancelled one.
        EXPECT_EQ(cancelled, c.answers.size() > 0 && c.answers.back() == Cancel);
        EXPECT_EQ(tree.exists("dest/f.dfm"), !c.written.empty());
        if (!c.written.empty()) {
            EXPECT_EQ(tree.read("dest/f.dfm"), c.written);
            // Equal bytes show that the pass agrees with the writer; the walk shows that the
            // result can also be read as a form.
            EXPECT_TRUE(WalkForm(c.written).understood);
        }
        EXPECT_EQ(tree.read("src/f.dfm"), c.form);
    }
}

TEST_F(FormPassTest, AnUnsupportedValueSwitchesTheRuleOffOnce) {
    TFormWriter w;
    // Raw(5, ...) with ten bytes gives Width the value that the deletion refuses as an unsupported
    // datatype. Caption stands behind it, to show whether the search went on.
    w.BeginObject("TForm1", "Form1").Property("Width").Raw(5, std::string(10, '\x01')).Property("Caption").String("A")
        .EndObject();
    const std::string form = w.Form();
    useList({"Width /DFM /D", "Caption Title /DFM"});
    EXPECT_TRUE(process("a.dfm", form));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Can not delete \"Width\" because it has an unsupported datatype."});
    // The rest of the form was not searched.
    EXPECT_EQ(run.FResults, (std::vector<std::string>{" ", "C:\\src\\a.dfm -> C:\\dest\\a.dfm"}));
    // The pass changes the rule itself, not a copy for this file. That is why the next form gives
    // no second message and its Caption is reached.
    EXPECT_EQ(rules[0].VerifyMode, TVerifyMode::vmDisabled);
    EXPECT_FALSE(rules[0].DeleteWord);
    run.FResults.clear();
    EXPECT_TRUE(process("b.dfm", form));
    EXPECT_EQ(host.messages.size(), 1u);
    // The column titles are back, since this form has a hit to list; for a.dfm only the first two
    // header lines were written.
    EXPECT_EQ(run.FResults, replaceHeader("b.dfm") + std::vector<std::string>{"  " + at(form, "Caption") + ":  Caption -> Title"});
}

TEST_F(FormPassTest, HexContextOfTheFirstAndTheLastLine) {
    std::string buffer;
    for (int i = 0; i < 70; ++i) buffer += static_cast<char>('A' + i % 26);  // 4 lines and 6 bytes
    // The pass reads the buffer given here, and buffer stays unchanged until the last
    // ShowHexContext call of the test.
    pass.SetForm(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    const auto bytes = [&](std::size_t off) { return reinterpret_cast<const unsigned char*>(buffer.data()) + off; };
    const std::string head = std::string(9, ' ') + "0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F";
    const auto line = [&](std::size_t n) {
        return FormatHexLine(16 * (n - 1), bytes(16 * (n - 1)), std::min<std::size_t>(16, buffer.size() - 16 * (n - 1)),
                             kHexDotShown);
    };
    EXPECT_EQ(pass.ShowHexContext(3, 70), (std::vector<std::string>{head, line(1), line(2), line(3), ""}));
    EXPECT_EQ(pass.ShowHexContext(66, 70), (std::vector<std::string>{head, line(3), line(4), line(5), ""}));
    EXPECT_EQ(line(5).substr(0, 6), "000040");
    // Byte 64 is letter 64 % 26 = 12, an M, and byte 69 is an R. Blanks follow because the line is
    // filled up to its full width.
    EXPECT_NE(line(5).find("MNOPQR  "), std::string::npos);  // the last byte of the file shows
    // The ruler, three lines and the empty line of the latest call; the lines of the call before
    // are not kept.
    EXPECT_EQ(run.FContextLines.size(), 5u);
    // Position 0 gives no context at all, not even the ruler.
    EXPECT_TRUE(pass.ShowHexContext(0, 70).empty());
}

TEST_F(FormPassTest, QuestionsShowTheHexContext) {
    const std::string form = tablesForm().Form();
    useList({"Table1 wwTable1 /DFM /V"});
    // One answer for the component and one for the identifier. The hit in the binary data is not
    // asked about and uses up no answer.
    host.confirmAnswers = {No, No};
    process("f.dfm", form);
    ASSERT_EQ(host.memoAtQuestion.size(), 2u);
    const std::vector<std::string>& memo = host.memoAtQuestion[0];
    ASSERT_GE(memo.size(), 4u);
    EXPECT_EQ(memo[0], std::string(9, ' ') + "0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F");
    EXPECT_EQ(memo.back(), "");
    // The search starts at "TTable" because the same seven bytes already stand in the binary data,
    // and the first question is about the component. Adding 1 steps over the length byte.
    const std::size_t pos = form.find("\x06Table1", form.find("TTable")) + 1;
    char offset[32];
    // Rounds down to the start of the 16-byte line: 6B would become 60. That offset opens the line
    // which holds the name.
    std::snprintf(offset, sizeof offset, "%06zX", pos / 16 * 16);
    // rfind with position 0 can match only at the start of a line, so the same digits among the
    // bytes do not count.
    EXPECT_NE(std::find_if(memo.begin(), memo.end(), [&](const std::string& l) { return l.rfind(offset, 0) == 0; }),
              memo.end());
    EXPECT_TRUE(host.memo.empty());  // cleared after the answer
}

TEST_F(FormPassTest, DelphiToInfoPowerOverAFormWithAHeader) {
    const auto form = [](bool converted) {
        TFormWriter w;
        w.BeginObject("TForm1", "Form1").Property("Caption").String("Orders")
            .BeginObject(converted ? "TwwTable" : "TTable", "Table1").Property("TableName").String("orders.db")
            .EndObject()
            .BeginObject(converted ? "TwwDataSource" : "TDataSource", "DataSource1").Property("DataSet").Ident("Table1")
            .EndObject()
            .BeginObject(converted ? "TwwDBGrid" : "TDBGrid", "DBGrid1").Property("DataSource").Ident("DataSource1")
            .EndObject()
            .BeginObject(converted ? "TwwDBLookupCombo" : "TDBLookupCombo", "Combo1");
        // The list deletes both lookup properties with their assignments, so the converted form is
        // built without them.
        if (!converted) w.Property("LookupDisplay").String("Name").Property("LookupSource").Ident("DataSource1");
        w.Property("TabOrder").Int(2).EndObject().EndObject();
        // The two zero bytes need an explicit length, since a plain literal would end at the first
        // one.
        return w.Form("TFORM1", std::string("\0\0", 2));
    };
    std::vector<std::string> list;
    AddPredefinedList(list, "Delphi to InfoPower");
    useList(list);
    const std::string source = form(false);
    EXPECT_TRUE(process("unit1.dfm", source));
    const std::string written = tree.read("dest/unit1.dfm");
    // The class names grow and two properties go, so the length of the form changes. Comparing
    // with a form the writer built afresh also checks the header in front of it.
    EXPECT_EQ(written, form(true));
    const TFormWalk w = WalkForm(written);
    EXPECT_TRUE(w.understood);
    EXPECT_TRUE(w.hasHeader);
    // Four class names replaced and two properties deleted.
    EXPECT_EQ(run.FChangeCount, 6);
    EXPECT_NE(std::find(run.FResults.begin(), run.FResults.end(),
                        "  " + at(source, "LookupDisplay") + ":  LookupDisplay -> DELETED INCLUDING ASSIGNMENT \"Name\""),
              run.FResults.end());
}

TEST_F(FormPassTest, HitsThatAreNotNamesAreNotOffered) {
    TFormWriter w;
    w.BeginObject("TForm1", "Form1")
        .Property("Data").Binary(std::string("\x06Table1", 7))
        .Property("Hint").String(std::string("a\x06Table1", 8))
        .Property("DataSet").Ident("Table1")
        .BeginObject("TTable", "Table1").EndObject()
        .EndObject();
    const std::string form = w.Form();
    // Table1 with its length byte: in binary data (0), in a string (1), as an
    // identifier (2) and as a component (3).
    useList({"DataSet /DFMx /D /V", "Table1 wwTable1 /DFM /V"});
    // Only the deletion of DataSet and the component are asked; the
    // identifier went with DataSet.
    host.confirmAnswers = {Yes, Yes};
    // Hits are taken by offset, not by rule: DataSet stands before its value, so its deletion has
    // removed the identifier by the time the search goes on. The identifier is then neither listed
    // nor asked about.
    EXPECT_TRUE(process("f.dfm", form));
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(run.FResults,
              (replaceHeader() + std::vector<std::string>{
                  "  " + at(form, "Table1") + ":  Table1 -> NOT REPLACED (not a name in the form)",
                  "  " + at(form, "Table1", 1) + ":  Table1 -> NOT REPLACED (not a name in the form)",
                  "  " + at(form, "DataSet") + ":  DataSet -> DELETED INCLUDING ASSIGNMENT \"Table1\"",
                  "  " + at(form, "Table1", 3) + ":  Table1 -> wwTable1"}));
    TFormWriter expected;
    expected.BeginObject("TForm1", "Form1").Property("Data").Binary(std::string("\x06Table1", 7))
        .Property("Hint").String(std::string("a\x06Table1", 8))
        .BeginObject("TTable", "wwTable1").EndObject().EndObject();
    EXPECT_EQ(tree.read("dest/f.dfm"), expected.Form());

    // A deletion asks only at properties; a new name of 256 bytes is refused.
    run.FResults.clear();
    // The length of a name is kept in one byte, so 255 is the longest possible and 256 must be
    // refused before anybody is asked. DataSet stays this time, so the identifier behind it is
    // listed as a hit of its own.
    useList({"Table1 /DFMx /D /V", "DataSet " + std::string(256, 'x') + " /DFM /V"});
    EXPECT_TRUE(process("f.dfm", form));
    // The count still includes the two questions of the first pass, so an unchanged 2 means that
    // this pass asked nothing.
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(run.FResults,
              (replaceHeader() + std::vector<std::string>{
                  "  " + at(form, "Table1") + ":  Table1 -> NOT DELETED (not a property in the form)",
                  "  " + at(form, "Table1", 1) + ":  Table1 -> NOT DELETED (not a property in the form)",
                  "  " + at(form, "DataSet") + ":  DataSet -> NOT REPLACED (new name longer than 255 bytes)",
                  "  " + at(form, "Table1", 2) + ":  Table1 -> NOT DELETED (not a property in the form)",
                  "  " + at(form, "Table1", 3) + ":  Table1 -> NOT DELETED (not a property in the form)"}));
    EXPECT_EQ(tree.read("dest/f.dfm"), form);
}

TEST_F(FormPassTest, FormsNotUnderstoodAreListedAndLeftAlone) {
    // The literal is split after \x07 and \x02 because C and a are hex digits and would be read as
    // part of the escape. The names carry length bytes inside plain text, so the search hits them
    // although this is no form stream. "object Table1" has none and is not hit.
    const std::string text = "object Table1: TTable\r\n  \x07" "Caption\x06\x02" "ab\r\n  \x06Table1\x07 = 1\r\nend\r\n";
    const std::string stream = tablesForm().Form();
    // The names are all still there; only the end of the stream is missing.
    const std::string truncated = stream.substr(0, stream.size() - 3);
    for (const bool sameDir : {false, true}) {
        for (const std::string* form : {&text, &truncated}) {
            SCOPED_TRACE(std::string(sameDir ? "in place, " : "to the destination, ") +
                         (form == &text ? "a text form" : "a truncated stream"));
            run.Options.FSameDir = sameDir;
            run.FResults.clear();
            useList({"Table1 wwTable1 /DFM /V", "Caption /DFMx /D /V"});
            tree.write("src/f.dfm", *form);
            // The inode is kept because equal bytes alone would not show whether the file had been
            // replaced by an identical one.
            struct stat before {};
            ASSERT_EQ(stat(tree.path("src/f.dfm").c_str(), &before), 0);
            EXPECT_TRUE(process("f.dfm", *form));
            EXPECT_TRUE(host.questions.empty());
            EXPECT_EQ(run.FChangeCount, 0);
            // Four header lines and at least two hits. Caption comes first in both forms, which
            // fixes the two indexes below.
            ASSERT_GE(run.FResults.size(), 6u);
            EXPECT_EQ(run.FResults[4], "  " + at(*form, "Caption") + ":  Caption -> NOT DELETED (form file not understood)");
            EXPECT_EQ(run.FResults[5], "  " + at(*form, "Table1") + ":  Table1 -> NOT REPLACED (form file not understood)");
            struct stat after {};
            ASSERT_EQ(stat(tree.path("src/f.dfm").c_str(), &after), 0);
            EXPECT_EQ(tree.read("src/f.dfm"), *form);
            if (sameDir) {
                // The same inode means that no temporary file was renamed over the source.
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(names("src"), std::set<std::string>{"f.dfm"});
            } else {
                // The destination still gets its file, as a plain copy of what could not be
                // understood.
                EXPECT_EQ(tree.read("dest/f.dfm"), *form);
            }
        }
    }
}

TEST_F(FormPassTest, SameDirectoryUpdateReplacesTheFormThroughItsTemporaryName) {
    run.Options.FSameDir = true;
    useList({"Table1 wwTable1 /DFM"});
    std::string from;
    // Called with both names when the new form is about to take the place of the source. Returning
    // 0 lets the rename go on; an error number makes it fail, as used further down.
    plat::setReplaceRenameHook([&](std::string_view f, std::string_view) {
        from = std::string(f);
        return 0;
    });
    EXPECT_TRUE(process("x.dfm", tablesForm().Form()));
    EXPECT_EQ(from.substr(from.rfind('/') + 1), "x.~df");
    EXPECT_EQ(tree.read("src/x.dfm"), tablesForm("wwTable1", "wwTable1").Form());
    EXPECT_EQ(names("src"), std::set<std::string>{"x.dfm"});
    // The results name the temporary file as the destination when the update in place succeeds.
    EXPECT_EQ(run.FResults[1], "C:\\src\\x.dfm -> C:\\src\\x.~df");
    // Without a hit taken nothing is written.
    from.clear();
    useList({"Nothing Else /DFM"});
    // process puts the old form back first, so Table1 stands there again and only the new list
    // keeps it from being replaced. The rename hook is still set and would fill from.
    EXPECT_TRUE(process("x.dfm", tablesForm().Form()));
    EXPECT_TRUE(from.empty());
}

// The blocks share one fixture and follow on from each other, so each has to put back what the
// next one needs. FChangeCount is not reset between them: a zero also covers the blocks before it.
TEST_F(FormPassTest, FailuresLeaveTheSourceAndTheCount) {
    useList({"Table1 wwTable1 /DFM"});
    const std::string form = tablesForm().Form();
    {
        SCOPED_TRACE("a destination that is the source under another name");
        tree.write("src/f.dfm", form);
        // Both names lead to one file, so writing the destination would overwrite the source.
        // Comparing the paths as text would not show this.
        std::filesystem::create_hard_link(tree.path("src/f.dfm"), tree.path("dest/f.dfm"));
        EXPECT_TRUE(process("f.dfm", form));
        EXPECT_EQ(host.messages.back(), "Can not write \"C:\\dest\\f.dfm\": it is the source file \"C:\\src\\f.dfm\" itself.");
        EXPECT_EQ(run.FResults.back(), "C:\\src\\f.dfm -> C:\\dest\\f.dfm [destination is the source file itself, skipped]");
        EXPECT_EQ(tree.read("src/f.dfm"), form);
        std::filesystem::remove(tree.path("dest/f.dfm"));
    }
    {
        SCOPED_TRACE("a destination that is a link, to the source or elsewhere");
        tree.write("outside/f.dfm", "outside");
        // The second target is not a source, which shows that the link itself is the reason for
        // refusing and not where it leads.
        for (const char* target : {"src/f.dfm", "outside/f.dfm"}) {
            run.FResults.clear();
            // Emptied for each target because a link is only listed, without a message, and the
            // block before left one.
            host.messages.clear();
            std::filesystem::create_symlink(tree.path(target), tree.path("dest/f.dfm"));
            EXPECT_TRUE(process("f.dfm", form));
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(run.FResults.back(),
                      "C:\\src\\f.dfm -> C:\\dest\\f.dfm [destination is a symbolic link, not written]");
            EXPECT_EQ(run.FChangeCount, 0);
            EXPECT_EQ(tree.read("src/f.dfm"), form);
            EXPECT_EQ(tree.read("outside/f.dfm"), "outside");
            std::filesystem::remove(tree.path("dest/f.dfm"));
        }
    }
    {
        SCOPED_TRACE("a change that would not read back");
        run.FResults.clear();
        // 240 bytes keep within the limit of 255, so the replacement is accepted. Its length byte
        // is F0, which is not read as a length, and so only the check of the finished form finds
        // the damage.
        useList({"TTable " + std::string(240, 'T') + " /DFM"});  // a class name read as a prefix
        EXPECT_TRUE(process("f.dfm", form));
        // The blocks below need the ordinary rule again.
        useList({"Table1 wwTable1 /DFM"});
        EXPECT_EQ(host.messages.back(),
                  "The changed form C:\\src\\f.dfm did not read back as expected: C:\\dest\\f.dfm was not written.");
        EXPECT_EQ(run.FResults.back(), "C:\\src\\f.dfm -> C:\\dest\\f.dfm [form file not changed: check failed]");
        EXPECT_EQ(run.FChangeCount, 0);
        // The check comes before the destination is created, so not even a partial file is there.
        EXPECT_TRUE(names("dest").empty());
    }
    {
        SCOPED_TRACE("a write that fails");
        run.FResults.clear();
        // The error number returned here becomes the system's text in the message and in the
        // result line.
        plat::setWriteFailureHook([](std::string_view) { return ENOSPC; });
        EXPECT_TRUE(process("f.dfm", form));
        plat::setWriteFailureHook(nullptr);
        EXPECT_EQ(host.messages.back(), "Error writing C:\\dest\\f.dfm. No space left on device.");
        EXPECT_EQ(run.FResults.back(),
                  "C:\\src\\f.dfm -> C:\\dest\\f.dfm [error writing: No space left on device, no destination written]");
        EXPECT_EQ(run.FChangeCount, 0);
        // The label shows the count as text and must not keep the changes of a form that was not
        // written.
        EXPECT_EQ(host.labels[TProcessLabel::TotNum], "0");
        // A failed write also takes away what it had begun.
        EXPECT_TRUE(names("dest").empty());
    }
    {
        SCOPED_TRACE("a rename that fails in place");
        // Stays on for the remaining blocks of this test.
        run.Options.FSameDir = true;
        run.FResults.clear();
        plat::setReplaceRenameHook([](std::string_view, std::string_view) { return EACCES; });
        EXPECT_TRUE(process("f.dfm", form));
        EXPECT_EQ(host.messages.back(), "Could not replace C:\\src\\f.dfm. Permission denied.");
        // A failed replacement is listed with the source's own name on both sides, unlike a
        // successful one, which names the temporary file.
        EXPECT_EQ(run.FResults.back(), "C:\\src\\f.dfm -> C:\\src\\f.dfm [error replacing: Permission denied, file not changed]");
        EXPECT_EQ(run.FChangeCount, 0);
        EXPECT_EQ(tree.read("src/f.dfm"), form);
        EXPECT_EQ(names("src"), std::set<std::string>{"f.dfm"});
    }
    {
        SCOPED_TRACE("the source exchanged for a link before the replace");
        run.FResults.clear();
        tree.write("outside/secret.dfm", "outside");
        ::symlink(tree.path("outside/secret.dfm").c_str(), tree.path("src/swap").c_str());
        // The exchange happens inside the hook, when the pass has already opened and read the
        // form. Afterwards f.dfm is the link to the outside file and swap is the form. A rename
        // done by name alone would then hit the link instead of the file that was read.
        plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
            ::renameat2(AT_FDCWD, tree.path("src/f.dfm").c_str(), AT_FDCWD, tree.path("src/swap").c_str(),
                        RENAME_EXCHANGE);
            return 0;
        });
        EXPECT_TRUE(process("f.dfm", form));
        plat::setReplaceRenameHook(nullptr);
        // The form is found again under its new name, and the result line tells the user where it
        // is.
        EXPECT_EQ(run.FResults.back(), "C:\\src\\f.dfm -> C:\\src\\f.dfm [error replacing: File changed during the run, "
                                       "file not changed, now at C:\\src\\swap]");
        EXPECT_EQ(tree.read("src/swap"), form);
        EXPECT_EQ(tree.read("outside/secret.dfm"), "outside");
        EXPECT_EQ(names("src"), (std::set<std::string>{"f.dfm", "swap"}));
        // Removes the link, not the file it leads to; then the form gets its name back for the
        // next block.
        std::filesystem::remove(tree.path("src/f.dfm"));
        std::filesystem::rename(tree.path("src/swap"), tree.path("src/f.dfm"));
    }
    {
        SCOPED_TRACE("a read-only source");
        run.FResults.clear();
        ASSERT_EQ(chmod(tree.path("src/f.dfm").c_str(), 0444), 0);
        // Calls the pass directly, because process would first try to write the form into the file
        // that has just been made read-only.
        EXPECT_TRUE(pass.ProcessDfmFile(fileFor("f.dfm"), cancelled));
        EXPECT_EQ(host.messages.back(), "Error opening C:\\src\\f.dfm.");
        // The file cannot be opened for the pass, so not even the header lines are listed.
        EXPECT_TRUE(run.FResults.empty());
    }
}

TEST_F(FormPassTest, AFormThatGrewPastTheLimitIsNotCut) {
    useList({"Table1 wwTable1 /DFM"});
    tree.write("src/big.dfm", std::string(TFormPass::kSizeLimit + 1, 'x'));
    TTextFile f = fileFor("big.dfm");
    // The small size gets the file past any check of the measured size. The pass has to notice the
    // real length while reading, or it would work on a form cut off at the limit.
    f.size = 100;  // as measured before it grew
    run.FRunning = true;
    // False means that the file was skipped. The other failures in these tests still return true.
    EXPECT_FALSE(pass.ProcessDfmFile(f, cancelled));
    EXPECT_EQ(host.messages, std::vector<std::string>{
                                 "C:\\src\\big.dfm is to large.  The file size limit is 262144.  It will be skipped."});
    EXPECT_TRUE(run.FResults.empty());
    EXPECT_TRUE(names("dest").empty());
}

// Form files in a whole run.
class FormRunTest : public DriverRunTest {
protected:
    // Fills the setup the driver takes its list and entries from, then starts the run as the
    // button does. Both must be set before the click.
    void start(std::vector<std::string> list, std::vector<std::string> entries) {
        host.setup.replacementList = std::move(list);
        host.setup.sourceFiles = std::move(entries);
        driver.ButtonPRCSStartClick();
    }
    // Looks for the whole line at any place, so a test does not depend on what else the run lists.
    bool listed(const std::string& line) const {
        return std::find(run.FResults.begin(), run.FResults.end(), line) != run.FResults.end();
    }
};

TEST_F(FormRunTest, SizeLimitAndOffsetsAbove64K) {
    // A form of exactly 262144 bytes with its last name far above FFFF.
    const auto formOf = [](std::size_t size) {
        const auto build = [](std::size_t pad) {
            return TFormWriter().BeginObject("TForm1", "Form1").Property("Data").Binary(std::string(pad, '\0'))
                .BeginObject("TTable", "Table1").EndObject().EndObject().Form();
        };
        // A form with empty data gives the size of everything else, and the rest is filled with
        // zero bytes. This hits the size exactly because the length field of the data is equally
        // wide for any length.
        return build(size - build(0).size());
    };
    const std::string exact = formOf(262144);
    tree.write("src/exact.dfm", exact);
    // One byte over the limit, to fix on which side of it the exact size falls.
    tree.write("src/over.dfm", formOf(262145));
    start({"Table1 wwTable1 /DFM"}, {"exact.dfm", "over.dfm"});
    EXPECT_TRUE(listed("  " + at(exact, "Table1") + ":  Table1 -> wwTable1"));
    // 262144 is 40000 in hex, so a name close to the end has an offset of the form 03xxxx. An
    // offset cut to 16 bits would begin with 00.
    EXPECT_EQ(at(exact, "Table1").substr(0, 2), "03");
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"C:\\src\\over.dfm is to large.  The file size limit is 262144.  It will be skipped."});
    EXPECT_TRUE(listed("C:\\src\\over.dfm -> [DFM file too big to process - 262144 byte limit]"));
    EXPECT_TRUE(WalkForm(tree.read("dest/exact.dfm")).understood);
    EXPECT_FALSE(tree.exists("dest/over.dfm"));
}

TEST_F(FormRunTest, RulesChangedInFormsHoldInTextFiles) {
    TFormWriter w;
    w.BeginObject("TForm1", "Form1").Property("Width").Raw(5, std::string(10, '\x01'))
        .Property("Table1").Ident("Table1").EndObject();
    tree.write("src/a.dfm", w.Form());
    tree.write("src/b.dfm", w.Form());
    tree.write("src/c.pas", "Width Table1 Caption\n");
    // One answer is enough: in a.dfm the refused deletion of Width ends the search before Table1
    // is reached, so the question comes in b.dfm.
    host.confirmAnswers = {Ignore};
    start({"Width /DFM /D", "Table1 wwTable1 /DFM /V", "Caption Title"}, {"a.dfm", "b.dfm", "c.pas"});
    EXPECT_EQ(host.messages, std::vector<std::string>{"Can not delete \"Width\" because it has an unsupported datatype."});
    // Ignore on the form's hit holds in the text file; the rules after the
    // switched-off ones still work there.
    EXPECT_EQ(host.questions.size(), 1u);
    // Width and Table1 stay because their rules were switched off in the forms. The third rule has
    // no /DFM and changes only the text file.
    EXPECT_EQ(tree.read("dest/c.pas"), "Width Table1 Title\n");
}

TEST_F(FormRunTest, FormDestinationThatIsAnotherSourceOfTheRun) {
    tree.write("src/f.dfm", tablesForm().Form());
    tree.write("dest/f.dfm", "a source too\n");
    // The first entry is taken from the source directory and would be written to C:\dest\f.dfm,
    // which is the second entry. Writing it would destroy a source before or after its own turn.
    start({"Table1 wwTable1 /DFM"}, {"f.dfm", "C:\\dest\\f.dfm"});
    EXPECT_EQ(tree.read("dest/f.dfm"), "a source too\n");
    EXPECT_TRUE(listed("C:\\src\\f.dfm -> C:\\dest\\f.dfm [form file not written: it would replace a source file of the run]"));
}

// The dump shows the form under the source's name after its pass: as
// written under same-directory update, else as it was.
TEST_F(FormRunTest, HexDumpOfAFormShowsTheSourceAfterItsPass) {
    host.setup.hexDump = run.Options.FHexDump = true;
    for (const bool sameDir : {false, true}) {
        SCOPED_TRACE(sameDir ? "in place" : "to the destination");
        host.setup.sameDir = run.Options.FSameDir = sameDir;
        // Written anew for each round, so both start from the same form.
        tree.write("src/f.dfm", tablesForm().Form());
        start({"Table1 wwTable1 /DFM"}, {"f.dfm"});
        // Read after the run, so that the dump is compared with the source as it stands now.
        const std::string form = tree.read("src/f.dfm");
        // Makes sure that the round really differs: only in place does the source carry the new
        // names. Without this the dump could match for the wrong reason.
        ASSERT_EQ(form.find("wwTable1") != std::string::npos, sameDir);
        // The dump goes where the output goes: beside the source in place, else to the destination
        // directory.
        const std::string dump = tree.read(sameDir ? "src/f.hex" : "dest/f.hex");
        const auto* bytes = reinterpret_cast<const unsigned char*>(form.data());
        // Goes through the form in steps of 16 bytes and expects each line in the dump with its
        // offset; the last one may be shorter.
        for (std::size_t at = 0; at < form.size(); at += 16)
            ASSERT_NE(dump.find(FormatHexLine(at, bytes + at, std::min<std::size_t>(16, form.size() - at), kHexDotFile)),
                      std::string::npos)
                << "offset " << at;
    }
}

TEST_F(FormRunTest, HexDumpOfAFormFollowsItsPass) {
    host.setup.hexDump = run.Options.FHexDump = true;
    tree.write("src/f.dfm", tablesForm().Form());
    start({"Table1 wwTable1 /DFM"}, {"f.dfm"});
    EXPECT_TRUE(tree.exists("dest/f.hex"));
    EXPECT_TRUE(listed("C:\\src\\f.dfm -> C:\\dest\\f.hex"));
    // The form's bytes count once, by its pass.
    EXPECT_EQ(run.FBytesDone, static_cast<std::int64_t>(tablesForm().Form().size()));
}

}  // namespace
