// The text-file pass over fixture files: copies, changes, line ends, line
// replacement, verify context, stops, same-directory update and the ways a
// file can fail without losing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fixture.h"
#include "multireplace/LineMatcher.h"
#include "multireplace/ReplaceRules.h"
#include "multireplace/TextPass.h"
#include "platform/replacefile.h"
#include "scripted_run_host.h"

namespace {

// Also keeps what the process memo showed when each question was asked.
struct QuestionHost : ScriptedRunHost {
    // Entry i belongs to question i, so a test can look up the memo of the third question at index
    // 2.
    std::vector<std::vector<std::string>> memoAtQuestion;
    TConfirmAnswer confirm(const std::string& question) override {
        // The copy is taken before the base class answers, so the snapshot holds the memo as the
        // question left it, whatever happens after the answer.
        memoAtQuestion.push_back(memo);
        return ScriptedRunHost::confirm(question);
    }
};

// Both ends are included, so numberedLines(1, 2, " old\n") gives "line1 old\nline2 old\n". With
// from greater than to the result is empty.
std::string numberedLines(int from, int to, const char* end = "\n") {
    std::string s;
    for (int i = from; i <= to; ++i) s += "line" + std::to_string(i) + end;
    return s;
}

// The order of the members matters: drives needs the root of tree, run needs host, matcher needs
// run, and pass needs run and matcher. Members are built in the order of declaration and destroyed
// in reverse, so each one outlives those that refer to it.
class TextPassTest : public ::testing::Test {
protected:
    TempTree tree;
    // Drive C: is the root of the temporary tree, so the pass's "C:\\src\\a.pas" and the test's
    // "src/a.pas" are the same file.
    ScopedDrives drives{{{'C', tree.root()}}};
    QuestionHost host;
    TRunState run{&host};
    // Handed to the pass by address in useList, hence a member and not a local of that method.
    std::vector<std::string> list;
    std::vector<TReplaceRule> rules;
    std::vector<std::string> textComments, lineComments;
    TLineMatcher matcher{run};
    TTextPass pass{run, matcher};
    // Output argument of ProcessTextFile. The fixture sets it to false once per test and does not
    // reset it between files.
    bool cancelled = false;

    void SetUp() override {
        tree.mkdir("src");
        tree.mkdir("dest");
        // With no interval, each CheckCancel of a running pass pumps, which lets a test stop a run
        // at a chosen pump.
        run.PumpInterval = std::chrono::milliseconds(0);
    }
    // The hooks are set through free functions and outlive the fixture, while the lambdas behind
    // them capture locals of a test by reference. Left in place, they would be called from a later
    // test with dangling references.
    void TearDown() override {
        plat::setReplaceRenameHook(nullptr);
        plat::setWriteFailureHook(nullptr);
        plat::setReplaceStepHook(nullptr);
    }

    // Rules and indicators must be filled before SetRules receives them. The indicators are loaded
    // empty here, so a test that wants comments excluded loads its own afterwards and calls
    // SetRules again.
    void useList(std::vector<std::string> lines) {
        list = std::move(lines);
        ParseReplacementList(list, rules);
        LoadCommentIndicators({}, {}, textComments, lineComments);
        matcher.SetRules(rules, textComments, lineComments, list);
        pass.SetListLines(&list);
    }

    // Each file as the run driver hands it over: opened once, never through a link.
    std::deque<TSourceFile> sources;
    // Needs the source to be in the tree already, because file_size throws for a missing file. It
    // also reads FSameDir, so a test sets that option before the call.
    TTextFile fileFor(const std::string& name) {
        TTextFile f;
        f.sourcePath = f.sourceFile = "C:\\src\\" + name;
        // A deque keeps the addresses of its elements when it grows at the end, so the pointers in
        // earlier TTextFile values stay valid. A vector could move the elements.
        f.source = &sources.emplace_back();
        f.source->Open(f.sourceFile);
        if (run.Options.FSameDir) {
            // The extension is cut at the first dot: "x.pas" gives "x.~pa". In this mode destPath
            // is the temporary file and destFile is not set.
            f.tempName = name.substr(0, name.find('.')) + ".~pa";
            f.destPath = "C:\\src\\" + f.tempName;
        } else {
            f.destPath = f.destFile = "C:\\dest\\" + name;
        }
        f.size = static_cast<std::int64_t>(std::filesystem::file_size(tree.path("src/" + name)));
        return f;
    }

    // Writes the source, runs the pass over it.
    bool process(const std::string& name, const std::string& content) {
        // Written before fileFor, which opens and measures the file.
        tree.write("src/" + name, content);
        // Set again for each file, since a stop clears FRunning and CheckCancel answers true at
        // once for a run that is not running.
        run.FRunning = true;
        return pass.ProcessTextFile(fileFor(name), cancelled);
    }

    // Lists one level only, with folders and links included by name. Comparing the whole set also
    // shows up a temporary file that was left behind, which a check for one expected name would
    // miss.
    std::set<std::string> names(const std::string& rel) {
        std::set<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(tree.path(rel))) out.insert(e.path().filename().string());
        return out;
    }
};

// The line counts follow one rule: CR ends a line only in a file that has no LF. "a\rb\nc\r" has
// an LF, so its lines are "a\rb" and "c\r", which makes 2. "one\rtwo\r\rthree" has none, so its
// lines are "one", "two", an empty one and "three", which makes 4. A last line without an end
// counts too.
TEST_F(TextPassTest, FileWithoutAHitIsCopiedByteForByte) {
    // 1.5 MiB, and the case below also joins two of them into a single line of 3 MiB.
    std::string longLine(3 * 1024 * 1024 / 2, 'x');
    const struct Case {
        const char* what;
        std::string content;
        std::int64_t lines;
    } cases[] = {
        {"empty file", "", 0},
        {"CR LF", "one\r\ntwo\r\n", 2},
        {"LF", "one\ntwo\n", 2},
        {"no final line end", "one\r\ntwo", 2},
        {"mixed ends", "a\r\nb\nc\r\n\r\nd", 5},
        {"empty lines", "\n\n\r\n", 3},
        {"a CR that ends no line", "a\rb\nc\r", 2},
        {"CR-only lines", "one\rtwo\r\rthree", 4},
        {"lines longer than a read", "short\n" + longLine + "\r\n" + longLine + longLine + "\nend", 4},
    };
    // The old word occurs in none of the contents, so each case takes the path without a hit.
    useList({"zzz qqq"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Results are appended and the count is carried in the run state, so both start afresh for
        // each case.
        run.FResults.clear();
        run.FLineCount = 0;
        EXPECT_TRUE(process("a.pas", c.content));
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(tree.read("dest/a.pas"), c.content);
        EXPECT_EQ(run.FLineCount, c.lines);
        EXPECT_EQ(run.FResults, (std::vector<std::string>{" ", "C:\\src\\a.pas -> C:\\dest\\a.pas [Nothing Replaced]"}));
        // The destination is alone in its folder: no temporary file stays beside it.
        EXPECT_EQ(names("dest"), std::set<std::string>{"a.pas"});
    }
}

// fileFor still fills in a destination here, so the empty folder shows that the option, and not a
// missing path, keeps the pass from writing.
TEST_F(TextPassTest, FindOnlyWritesNothing) {
    run.Options.FFindOnly = true;
    useList({"zzz qqq"});
    EXPECT_TRUE(process("a.pas", "one\ntwo\n"));
    EXPECT_EQ(run.FResults, (std::vector<std::string>{" ", "C:\\src\\a.pas [Nothing Found]"}));
    EXPECT_TRUE(names("dest").empty());
    EXPECT_EQ(host.hint, "");  // find-only shows no "Building:" hint
}

// The line end is kept apart from the text that the rules change. "gone\r\n" therefore becomes
// "\r\n" and not nothing, and each "foo" keeps its own end, CR LF for the first and none for the
// last. Under /T the two spaces of the rule match the four in "a    b", while the spaces around
// the hit stay.
TEST_F(TextPassTest, ChangedLinesKeepTheirEndsAndEmptyLinesMeetNoRule) {
    const struct Case {
        const char* what;
        std::vector<std::string> list;
        std::string content, expected;
        std::int64_t changes;
    } cases[] = {
        {"ends kept", {"foo bar"}, "foo\r\nx\nfoo", "bar\r\nx\nbar", 2},
        {"/T changes no line without a hit", {"a  b~~~c~~~/T"}, "  x   y  \n\n\tz\t\n", "  x   y  \n\n\tz\t\n", 0},
        {"/T on a hit", {"a  b~~~c~~~/T"}, "  a    b  \r\n", "  c  \r\n", 1},
        {"a deletion leaves an empty line", {"gone /D"}, "gone\r\nkept\r\n", "\r\nkept\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changes add up over files, so the count is cleared before each case.
        run.FChangeCount = 0;
        useList(c.list);
        EXPECT_TRUE(process("a.pas", c.content));
        EXPECT_EQ(tree.read("dest/a.pas"), c.expected);
        EXPECT_EQ(run.FChangeCount, c.changes);
    }
}

TEST_F(TextPassTest, LineReplacementByCount) {
    // Ten lines, the old word in line 5; L1 and L2 are the labelled lines.
    std::string content;
    for (int i = 1; i <= 10; ++i) content += "line" + std::to_string(i) + (i == 5 ? " OLD" : "") + "\n";
    const std::string five = "line5 OLD\n";
    const std::string labelled = "L1\n\tL2\n";
    const struct Case {
        const char* count;
        std::string expected;
        const char* column;
    } cases[] = {
        {"0", numberedLines(1, 4) + five + labelled + numberedLines(6, 10), "  RL:0  "},
        {"-0", numberedLines(1, 4) + labelled + five + numberedLines(6, 10), "  RL:-0 "},
        {"-3", numberedLines(1, 4) + labelled + five + numberedLines(9, 10), "  RL:-3 "},
        {"2", numberedLines(1, 4) + labelled + numberedLines(7, 10), "  RL:2  "},
        {"20", numberedLines(1, 4) + labelled, "  RL:20 "},
        {"2000000000", numberedLines(1, 4) + labelled, "  RL:2000000000"},  // shown whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        run.FResults.clear();
        run.FLineCount = 0;
        run.FChangeCount = 0;
        // Only lines with the label named in the rule are inserted, in list order: the unlabelled
        // line between them and the line of label b stay out. The text after the second colon is
        // taken as it is, with its leading tab.
        useList({std::string("OLD NEW /RL:") + c.count + ":a", "//:a:L1", "other line", "//:a:\tL2", "//:b:no"});
        EXPECT_TRUE(process("a.pas", content));
        EXPECT_EQ(tree.read("dest/a.pas"), c.expected);
        // Dropped lines count as read; the end of the file ends the dropping.
        EXPECT_EQ(run.FLineCount, 10);
        // One hit is one change, however many lines it inserts or drops.
        EXPECT_EQ(run.FChangeCount, 1);
        // Each inserted line has its own row, and both rows carry the number of the hit line, 5.
        // The count is padded to three characters, and a longer one pushes the text to the right
        // instead of being cut.
        EXPECT_EQ(run.FResults,
                  (std::vector<std::string>{" ", "C:\\src\\a.pas -> C:\\dest\\a.pas", "   Line  Pos   Old Value -> New Value",
                                            "  -----  ---   ----------------------",
                                            std::string("      5") + c.column + "L1",
                                            std::string("      5") + c.column + "\tL2"}));
    }
}

// Inserted lines take the line end of the file, and a file whose last line had no end still has
// none afterwards. In "x\r\nOLD" the old last line gains a CR LF because L1 now follows it, and L2
// is left without one. A lone "OLD" offers no end to copy, so LF separates the inserted lines.
TEST_F(TextPassTest, LineReplacementKeepsTheFilesLineEnds) {
    const struct Case {
        const char* what;
        const char* rule;
        std::string content, expected;
    } cases[] = {
        {"CR LF lines", "OLD NEW /RL:0:a", "x\r\nOLD\r\ny\r\n", "x\r\nOLD\r\nL1\r\nL2\r\ny\r\n"},
        {"after a last line without end", "OLD NEW /RL:0:a", "x\r\nOLD", "x\r\nOLD\r\nL1\r\nL2"},
        {"before a last line without end", "OLD NEW /RL:-0:a", "x\nOLD", "x\nL1\nL2\nOLD"},
        {"in place of a lone line without end", "OLD NEW /RL:a", "OLD", "L1\nL2"},
        // A file without LF has its lines end at CR, as its LF twin at LF.
        {"CR-only lines", "OLD NEW /RL:1:a", "x\rOLD\ry\rz\r", "x\rL1\rL2\ry\rz\r"},
        {"CR-only lines, two dropped", "OLD NEW /RL:2:a", "x\rOLD\ry\rz", "x\rL1\rL2\rz"},
        // With any LF, a CR inside a line stays in its line.
        {"CR LF file with a stray CR", "OLD NEW /RL:1:a", "x\ra\r\nOLD\r\ny\r\n", "x\ra\r\nL1\r\nL2\r\ny\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useList({c.rule, "//:a:L1", "//:a:L2"});
        EXPECT_TRUE(process("a.pas", c.content));
        EXPECT_EQ(tree.read("dest/a.pas"), c.expected);
    }
}

TEST_F(TextPassTest, VerifyQuestionsShowTheSixMostRecentLinesOfTheFile) {
    std::string content;
    for (int i = 1; i <= 45; ++i) content += "line" + std::to_string(i) + (i == 3 || i == 40 ? " HIT" : "") + "\n";
    useList({"HIT HOT /V"});
    host.confirmAnswers = {TConfirmAnswer::Yes, TConfirmAnswer::Yes};
    EXPECT_TRUE(process("a.pas", content));
    ASSERT_EQ(host.memoAtQuestion.size(), 2u);
    // The last four memo lines belong to the question itself, the very last being the line as it
    // would read after the change. The rest is compared from the top of the memo, so context left
    // over from the first question would fail the second comparison.
    const auto context = [](const std::vector<std::string>& memo) {
        return std::vector<std::string>(memo.begin(), memo.end() - 4);
    };
    EXPECT_EQ(context(host.memoAtQuestion[0]),
              (std::vector<std::string>{"     1: line1", "     2: line2", "     3: line3 HIT"}));
    EXPECT_EQ(context(host.memoAtQuestion[1]),
              (std::vector<std::string>{"    35: line35", "    36: line36", "    37: line37", "    38: line38",
                                        "    39: line39", "    40: line40 HIT"}));
    EXPECT_EQ(host.memoAtQuestion[1].back(), "        line40 HOT");
}

// "//" must end with its line and "{" must run on to the "}" in the next. If CR did not end lines
// here, the "//" in the first line would hide the rest of the file and the last three lines would
// stay unchanged.
TEST_F(TextPassTest, CommentsInACrOnlyFileEndAtTheirLines) {
    useList({"OLD NEW"});
    // The same rules and comments, CR ends against LF ends.
    const std::string lf = "OLD // OLD\nOLD { OLD\nOLD } OLD\nOLD\n";
    std::string cr = lf;
    // This leaves no LF in the text, which is the condition for CR to count as a line end.
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    run.Options.FExcludeComments = true;
    LoadCommentIndicators("{ }", "//", textComments, lineComments);
    // useList gave the matcher empty indicators, so it has to be given the rules again with the
    // new ones.
    matcher.SetRules(rules, textComments, lineComments, list);
    EXPECT_TRUE(process("lf.pas", lf));
    EXPECT_TRUE(process("cr.pas", cr));
    std::string expected = tree.read("dest/lf.pas");
    EXPECT_EQ(expected, "NEW // OLD\nNEW { OLD\nOLD } NEW\nNEW\n");
    std::replace(expected.begin(), expected.end(), '\n', '\r');
    EXPECT_EQ(tree.read("dest/cr.pas"), expected);
}

// One line of 60,000 characters with 20,000 questions: if each question showed the whole line, the
// memo text would add up to more than a gigabyte.
TEST_F(TextPassTest, ManyVerifyHitsOnOneLongLineShowOnlyTheirSurroundings) {
    std::string line;
    for (int i = 0; i < 20000; ++i) line += "ab ";
    useList({"ab xyz /V"});
    host.confirmAnswers.assign(20000, TConfirmAnswer::Yes);
    // One refusal near the start shows that a refused hit keeps its text and that the search goes
    // on behind it.
    host.confirmAnswers[1] = TConfirmAnswer::No;
    EXPECT_TRUE(process("a.pas", line + "\n"));
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += i == 1 ? "ab " : "xyz ";
    EXPECT_EQ(tree.read("dest/a.pas"), expected + "\n");
    ASSERT_EQ(host.memoAtQuestion.size(), 20000u);
    // The memo holds a bounded part of the line around the change.
    const std::vector<std::string>& third = host.memoAtQuestion[2];
    EXPECT_LE(third.back().size(), 420u);
    // At the third question the line shows the first hit changed, the second refused and the third
    // as it would become, after an indent of eight spaces.
    EXPECT_EQ(third.back().rfind("        xyz ab xyz ", 0), 0u);
    EXPECT_LE(third.front().size(), 420u);
    const std::string& later = host.memoAtQuestion[10000].back();
    // Far into the line its start is cut off and "..." stands for it, right after the indent. Hits
    // already answered read "xyz" and those still to come read "ab".
    EXPECT_EQ(later.substr(8, 3), "...");
    EXPECT_NE(later.find("xyz xyz xyz ab ab"), std::string::npos);
}

// The first column of the memo tells the lines apart: empty for a line written as read, "*" for a
// changed one, "I" for an inserted one. The line that triggers /RL:0 stays as it is, so it has no
// mark.
TEST_F(TextPassTest, VerboseMemoProgressAndLineCounter) {
    run.Options.FVerbose = true;
    useList({"OLD NEW", "RL RL /RL:0:a", "//:a:ins"});
    std::string content = "keep\nOLD\nRL\n";
    for (int i = 4; i <= 120; ++i) content += "x\n";
    // A scale of 1 makes a position on the total bar equal to the number of bytes done.
    run.FTotalScale = 1.0;
    EXPECT_TRUE(process("a.pas", content));
    ASSERT_GE(host.memo.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(host.memo.begin(), host.memo.begin() + 5),
              (std::vector<std::string>{"\tkeep", "*\tNEW", "\tRL", "I\tins", "\tx"}));
    EXPECT_EQ(host.hint, "Building: C:\\dest\\a.pas");
    // The counter shows every fiftieth line; the bars end full.
    std::vector<std::string> counts;
    for (const std::string& l : host.log)
        if (l.rfind("label 1: ", 0) == 0) counts.push_back(l.substr(9));
    // The file has 120 lines, so the counter is not shown again after 100.
    EXPECT_EQ(counts, (std::vector<std::string>{"50", "100"}));
    // Progress is measured in bytes of the source, 246 here. The output is 4 bytes longer because
    // of the inserted "ins" line, and must not push the bars further.
    const auto size = static_cast<int>(content.size());
    EXPECT_EQ(host.bars[TProgressBar::File].max, size);
    EXPECT_EQ(host.bars[TProgressBar::File].position, size);
    EXPECT_EQ(host.bars[TProgressBar::Total].position, size);
    EXPECT_EQ(run.FBytesDone, size);
}

// Neither failure leaves anything in the results, not even the " " line that comes before a file's
// entry. The message names the path that failed, the source in the first case and the destination
// in the second.
TEST_F(TextPassTest, FilesThatCannotBeOpened) {
    useList({"a b"});
    run.FRunning = true;
    // Built by hand, since fileFor would throw on a file that does not exist.
    TTextFile missing;
    missing.sourcePath = missing.sourceFile = "C:\\src\\missing.pas";
    missing.destPath = missing.destFile = "C:\\dest\\missing.pas";
    EXPECT_FALSE(pass.ProcessTextFile(missing, cancelled));
    tree.write("src/a.pas", "a\n");
    TTextFile noFolder = fileFor("a.pas");
    noFolder.destPath = noFolder.destFile = "C:\\nowhere\\a.pas";
    EXPECT_FALSE(pass.ProcessTextFile(noFolder, cancelled));
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Error opening C:\\src\\missing.pas.",
                                                       "Error opening C:\\nowhere\\a.pas."}));
    EXPECT_TRUE(run.FResults.empty());
}

// The driver opens each source through one TSourceFile, reusing the folder of
// the file before: a name joined to the folder with "/" is found all the same.
TEST_F(TextPassTest, SourcesOpenedOneAfterAnotherWhateverTheirSlashes) {
    tree.write("src/a.pas", "a\n");
    tree.write("src/sub/x.pas", "x\n");
    tree.write("src/sub/y.pas", "y\n");
    // One object serves all four paths, so what it keeps from one Open is in use at the next.
    TSourceFile source;
    // The last three paths are in one folder, spelled with "/" and "\\" by turns. A folder taken
    // from the path at the wrong separator would make one of them fail to open.
    const std::pair<const char*, const char*> cases[] = {{"C:\\src\\a.pas", "a\n"},
                                                         {"C:\\src\\sub/x.pas", "x\n"},
                                                         {"C:\\src\\sub\\y.pas", "y\n"},
                                                         {"C:\\src\\sub/x.pas", "x\n"}};
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        ASSERT_EQ(source.Open(path), 0);
        char buf[8] = {};
        // The files hold two bytes and the buffer eight, so the read comes back short with 2.
        EXPECT_EQ(source.file.readAt(0, buf, sizeof buf), 2);
        EXPECT_EQ(std::string(buf, 2), text);
        source.Close();
    }
}

// --- same-directory update ----------------------------------------------------------------

TEST_F(TextPassTest, SameDirectoryUpdateReplacesTheSourceInPlace) {
    // Set before fileFor runs, so that the destination is the temporary name beside the source.
    run.Options.FSameDir = true;
    useList({"old new"});
    tree.write("src/x.pas", "old\r\nrest");
    ::chmod(tree.path("src/x.pas").c_str(), 0640);
    run.FRunning = true;
    EXPECT_TRUE(pass.ProcessTextFile(fileFor("x.pas"), cancelled));
    EXPECT_EQ(tree.read("src/x.pas"), "new\r\nrest");
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("src/x.pas").c_str(), &st), 0);
    // The source is replaced by a newly written file, so its permissions have to be carried over.
    // The mode 0640 is set above to differ from a usual default.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names("src"), std::set<std::string>{"x.pas"});
    EXPECT_EQ(host.hint, "Replacing: C:\\src\\x.pas");
    // Entry 0 is the " " line. The results name the source and not the temporary file that was
    // written.
    EXPECT_EQ(run.FResults[1], "C:\\src\\x.pas -> C:\\src\\x.pas");

    // Without a hit the results name the source on both sides.
    run.FResults.clear();
    EXPECT_TRUE(process("y.pas", "nothing\n"));
    EXPECT_EQ(run.FResults, (std::vector<std::string>{" ", "C:\\src\\y.pas -> C:\\src\\y.pas [Nothing Replaced]"}));
    EXPECT_EQ(tree.read("src/y.pas"), "nothing\n");
}

// A stop is not a failure: the pass returns true and reports the stop through cancelled, so a
// caller has to look at both.
TEST_F(TextPassTest, StopDuringASameDirectoryRunLeavesTheSource) {
    run.Options.FSameDir = true;
    useList({"old new"});
    const std::string content = numberedLines(1, 100, " old\n");
    int pumps = 0;
    host.onPump = [&] {
        // The thirtieth pump falls inside the 100 lines, after some have been converted and before
        // the source would be replaced.
        if (++pumps == 30) run.FCancelRequested = true;
    };
    EXPECT_TRUE(process("x.pas", content));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(run.FCancelled);
    EXPECT_EQ(tree.read("src/x.pas"), content);
    // The lines converted so far stay beside it under the temporary name.
    const std::string kept = tree.read("src/x.~pa");
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(kept.find("old"), std::string::npos);
    // Compares just "line1 ", the part before the replaced word, to show that the kept file begins
    // at the first line.
    EXPECT_EQ(content.rfind(kept.substr(0, 6), 0), 0u);
}

// The pass has to work under another temporary name: the file already there is neither overwritten
// nor removed, and the name used instead is gone at the end.
TEST_F(TextPassTest, TemporaryNameAlreadyTaken) {
    run.Options.FSameDir = true;
    useList({"old new"});
    tree.write("src/x.~pa", "not ours");
    EXPECT_TRUE(process("x.pas", "old\n"));
    EXPECT_EQ(tree.read("src/x.pas"), "new\n");
    EXPECT_EQ(tree.read("src/x.~pa"), "not ours");
    EXPECT_EQ(names("src"), (std::set<std::string>{"x.pas", "x.~pa"}));
}

TEST_F(TextPassTest, ReadOnlySourcesAndDestinationsAreNeverReplaced) {
    useList({"old new"});
    tree.write("dest/x.pas", "kept");
    ::chmod(tree.path("dest/x.pas").c_str(), 0444);
    EXPECT_FALSE(process("x.pas", "old\n"));
    EXPECT_EQ(tree.read("dest/x.pas"), "kept");
    run.Options.FSameDir = true;
    tree.write("src/y.pas", "old\n");
    ::chmod(tree.path("src/y.pas").c_str(), 0444);
    // process is not used here because it would write the source again, after the mode has been
    // set to read-only.
    EXPECT_FALSE(pass.ProcessTextFile(fileFor("y.pas"), cancelled));
    EXPECT_EQ(tree.read("src/y.pas"), "old\n");
    EXPECT_EQ(names("src"), (std::set<std::string>{"x.pas", "y.pas"}));
    // In the second case the message names the source, although destPath is the temporary name.
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Error opening C:\\dest\\x.pas.", "Error opening C:\\src\\y.pas."}));
}

TEST_F(TextPassTest, SourceSwappedForALinkDuringTheRunIsReportedAndLeftAlone) {
    run.Options.FSameDir = true;
    useList({"old new"});
    tree.write("outside/secret.pas", "old outside\n");
    ::symlink(tree.path("outside/secret.pas").c_str(), tree.path("src/swap").c_str());
    // Runs when the new file is about to take the source's name. The exchange turns "src/x.pas"
    // into the link and moves the real file to "src/swap". Returning 0 lets the rename go on, so
    // the pass itself has to notice that the name no longer leads to the file it read.
    plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
        ::renameat2(AT_FDCWD, tree.path("src/x.pas").c_str(), AT_FDCWD, tree.path("src/swap").c_str(), RENAME_EXCHANGE);
        return 0;
    });
    EXPECT_FALSE(process("x.pas", "old tree\n"));
    EXPECT_EQ(tree.read("outside/secret.pas"), "old outside\n");
    EXPECT_EQ(tree.read("src/swap"), "old tree\n");
    // The temporary file is gone, and the link and the source's file are where the swap put them.
    EXPECT_EQ(names("src"), (std::set<std::string>{"swap", "x.pas"}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Could not replace C:\\src\\x.pas. File changed during the run.");
    // The pass finds the moved file and gives its present name, so the user can tell where the
    // unchanged source is.
    EXPECT_EQ(run.FResults.back(), "C:\\src\\x.pas -> C:\\src\\x.pas [error replacing: File changed during the run, "
                                   "file not changed, now at C:\\src\\swap]");
}

// Another process puts the source's file under the temporary name while the
// pass puts the new file in place, and the exchange back fails: the source's
// file goes back under its name where that is free, else the results line
// says where it is.
TEST_F(TextPassTest, ResultsLineSaysWhereARacedSourceIs) {
    using Step = plat::ReplaceStep;
    run.Options.FSameDir = true;
    useList({"old new"});
    const struct Case {
        const char* what;
        bool nameTaken;  // the link is moved under the source's name before the source's file goes back
        std::set<std::string> after;
        const char* line;
    } cases[] = {
        {"back under its name", false, {"x.pas", "zlink"},
         "C:\\src\\x.pas -> C:\\src\\x.pas [error replacing: File changed during the run, file not changed]"},
        {"its name taken", true, {"x.pas", "x.~pa"},
         "C:\\src\\x.pas -> C:\\src\\x.pas [error replacing: File changed during the run, file not changed, "
         "now at C:\\src\\x.~pa]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before leaves files and a link in the folder, and symlink fails on a name that
        // exists. Removing the folder removes the link, not the file it points to.
        std::filesystem::remove_all(tree.path("src"));
        tree.write("outside/secret.pas", "old outside\n");
        tree.mkdir("src");
        ::symlink(tree.path("outside/secret.pas").c_str(), tree.path("src/zlink").c_str());
        // Swaps a name with "src/zlink". The first call, on x.pas, leaves the link at x.pas and
        // the source's file at zlink.
        const auto swap = [&](const char* a) {
            ::renameat2(AT_FDCWD, tree.path(a).c_str(), AT_FDCWD, tree.path("src/zlink").c_str(), RENAME_EXCHANGE);
        };
        // The pass then exchanges x.pas with its new file, which brings the link to x.~pa. Before
        // the exchange back, the second swap puts the source's file at x.~pa and the link at zlink
        // again. Simply deleting the temporary name at this point would lose the source.
        plat::setReplaceStepHook([&](Step step, std::string_view, std::string_view) {
            if (step == Step::Exchange) swap("src/x.pas");
            if (step == Step::ExchangeBack) {
                swap("src/x.~pa");
                // A value other than 0 makes the step fail with that error. The user is still told
                // that the file changed, which is the cause, and not the text of EIO.
                return EIO;
            }
            // At this step the name x.pas is free. RENAME_NOREPLACE moves the link there without
            // overwriting anything, so the source's file can't go back and stays at x.~pa.
            if (step == Step::PutBack && c.nameTaken)
                ::renameat2(AT_FDCWD, tree.path("src/zlink").c_str(), AT_FDCWD, tree.path("src/x.pas").c_str(),
                            RENAME_NOREPLACE);
            return 0;
        });
        host.messages.clear();
        EXPECT_FALSE(process("x.pas", "old tree\n"));
        // Cleared inside the loop because the lambda refers to swap and c, which end with this
        // round.
        plat::setReplaceStepHook(nullptr);
        EXPECT_EQ(names("src"), c.after);
        EXPECT_EQ(tree.read(c.nameTaken ? "src/x.~pa" : "src/x.pas"), "old tree\n");
        EXPECT_EQ(tree.read("outside/secret.pas"), "old outside\n");
        EXPECT_EQ(host.messages, std::vector<std::string>{"Could not replace C:\\src\\x.pas. File changed during the run."});
        EXPECT_EQ(run.FResults.back(), c.line);
    }
}

// The two hits are counted while the file is converted, then taken back when the replacement
// fails. Starting from 7 shows that the count returns to its value before the file and not to 0,
// and the label on the window is set back with it.
TEST_F(TextPassTest, FailedRenameKeepsTheSourceAndCountsNoChange) {
    run.Options.FSameDir = true;
    useList({"old new"});
    plat::setReplaceRenameHook([](std::string_view, std::string_view) { return EBUSY; });
    run.FChangeCount = 7;
    EXPECT_FALSE(process("x.pas", "old\nold\n"));
    EXPECT_EQ(tree.read("src/x.pas"), "old\nold\n");
    EXPECT_EQ(names("src"), std::set<std::string>{"x.pas"});
    EXPECT_EQ(run.FChangeCount, 7);
    EXPECT_EQ(host.labels[TProcessLabel::TotNum], "7");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Could not replace C:\\src\\x.pas. Device or resource busy.");
    EXPECT_EQ(run.FResults.back(), "C:\\src\\x.pas -> C:\\src\\x.pas [error replacing: Device or resource busy, file not changed]");
}

// Also when the source is read-only, so that the writer refuses it first.
TEST_F(TextPassTest, DestinationThatIsTheSourceIsRefused) {
    tree.mkdir("dest");
    useList({"old new"});
    // The first spelling is the same path with a detour through "..", the second a hard link in
    // another folder. Comparing path texts finds neither, and resolving the path does not find the
    // hard link: only the identity of the file does.
    const char* const spellings[] = {"C:\\src\\..\\src\\a.pas", "C:\\dest\\hard.pas"};
    for (const bool readOnly : {false, true})
    for (const char* dest : spellings) {
        SCOPED_TRACE(std::string(dest) + (readOnly ? ", read-only" : ""));
        // The round before may have left the file read-only, and it has to be writable before it
        // is written again.
        if (tree.exists("src/a.pas")) std::filesystem::permissions(tree.path("src/a.pas"), std::filesystem::perms(0644));
        tree.write("src/a.pas", "old\n");
        if (readOnly) std::filesystem::permissions(tree.path("src/a.pas"), std::filesystem::perms(0444));
        // link fails if the name exists, so the old hard link goes first.
        std::filesystem::remove(tree.path("dest/hard.pas"));
        ::link(tree.path("src/a.pas").c_str(), tree.path("dest/hard.pas").c_str());
        run.FResults.clear();
        host.messages.clear();
        TTextFile f = fileFor("a.pas");
        f.destPath = f.destFile = dest;
        run.FRunning = true;
        EXPECT_FALSE(pass.ProcessTextFile(f, cancelled));
        EXPECT_EQ(tree.read("src/a.pas"), "old\n");
        // The same message is expected with and without write permission, so the check for the
        // same file has to win over the plain "Error opening" one.
        EXPECT_EQ(host.messages,
                  std::vector<std::string>{std::string("Can not write \"") + dest +
                                           "\": it is the source file \"C:\\src\\a.pas\" itself."});
        EXPECT_EQ(run.FResults, (std::vector<std::string>{" ", std::string("C:\\src\\a.pas -> ") + dest +
                                                                   " [destination is the source file itself, skipped]"}));
    }
}

TEST_F(TextPassTest, DestinationThatIsALinkIsNotWritten) {
    useList({"old new"});
    tree.write("outside/x.pas", "outside\n");
    ::symlink(tree.path("outside").c_str(), tree.path("alias").c_str());
    ::symlink(tree.path("outside/x.pas").c_str(), tree.path("dest/x.pas").c_str());
    // The first path ends in a link, the second passes through a linked folder to a regular file.
    // Testing only the last part of the path would miss the second.
    for (const std::string dest : {"C:\\dest\\x.pas", "C:\\alias\\x.pas"}) {
        SCOPED_TRACE(dest);
        tree.write("src/x.pas", "old\n");
        run.FResults.clear();
        TTextFile f = fileFor("x.pas");
        f.destPath = f.destFile = dest;
        run.FRunning = true;
        EXPECT_FALSE(pass.ProcessTextFile(f, cancelled));
        // Unlike a destination that is the source itself, a link is reported in the results alone,
        // with no message to answer.
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(run.FResults, (std::vector<std::string>{
                                    " ", "C:\\src\\x.pas -> " + dest + " [destination is a symbolic link, not written]"}));
        EXPECT_EQ(tree.read("outside/x.pas"), "outside\n");
        EXPECT_EQ(names("outside"), std::set<std::string>{"x.pas"});
        EXPECT_EQ(names("dest"), std::set<std::string>{"x.pas"});
    }
}

// The hit in the first line is counted long before the write fails, so the final count of 0 shows
// that it was taken back.
TEST_F(TextPassTest, WriteThatFailsMidFile) {
    // Larger than a write-out, with a hit near the start.
    std::string content = "old\n";
    while (content.size() < 3 * 1024 * 1024) content += "some text of the file\r\n";
    // The limit of 256 KiB is reached well inside the 3 MiB of output. Both ways of writing must
    // then remove what they wrote: the temporary file beside the source, or the unfinished file in
    // the destination folder.
    for (const bool sameDir : {false, true}) {
        SCOPED_TRACE(sameDir ? "same directory" : "destination folder");
        run.Options.FSameDir = sameDir;
        useList({"old new"});
        tree.write("src/a.pas", content);
        run.FResults.clear();
        host.messages.clear();
        run.FChangeCount = 0;
        run.FRunning = true;
        const TTextFile f = fileFor("a.pas");

        // A small file-size limit: writes past it fail with "File too large".
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. Once it is ignored, the write returns the error
        // EFBIG instead, and the pass can handle it.
        auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered, because a process may raise that again up to its hard
        // limit without special rights.
        small.rlim_cur = 256 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The result is kept and checked after the limit is restored, since the limit holds for
        // the whole process: the next round writes a source of 3 MiB, and the test's own output
        // may go to a file.
        const bool ok = pass.ProcessTextFile(f, cancelled);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(ok);
        EXPECT_EQ(tree.read("src/a.pas"), content);
        EXPECT_EQ(names("src"), std::set<std::string>{"a.pas"});
        EXPECT_TRUE(names("dest").empty());
        EXPECT_EQ(run.FChangeCount, 0);
        // The message names the file that was being written, which is the temporary one in
        // same-directory mode, while the results line below names the source.
        const std::string shown = sameDir ? "C:\\src\\a.~pa" : "C:\\dest\\a.pas";
        EXPECT_EQ(host.messages, std::vector<std::string>{"Error writing " + shown + ". File too large."});
        EXPECT_EQ(run.FResults.back(),
                  std::string("C:\\src\\a.pas -> ") + (sameDir ? "C:\\src\\a.pas" : "C:\\dest\\a.pas") +
                      " [error writing: File too large, " + (sameDir ? "file not changed]" : "no destination written]"));
    }
}

}  // namespace
