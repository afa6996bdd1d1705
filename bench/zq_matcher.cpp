// Times the line matcher over a source tree with the 61 Pascal reserved words
// as whole-word, ignore-case rules (the "Pascal Upper Case" list), against
// `perl -p -i` doing the same substitutions over a copy of the tree, and
// checks that both give the same files.
//
//   zq_matcher [folder]      a tree of text files; without one, about 50 MB
//                            of generated Pascal source in a temporary folder
//   ZQ_BENCH_MB=n            size of the generated tree
//   ZQ_BENCH_PERL=0          the matcher alone
//   ZQ_BENCH_ONE_LINE=1      each generated file is one long line (as minified
//                            code is), its lines joined by blanks
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "multireplace/LineMatcher.h"
#include "multireplace/PredefinedLists.h"
#include "multireplace/ReplaceRules.h"
#include "multireplace/RunState.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the matcher and perl over the same input and compares the resulting trees byte for byte. A
// given or generated tree is listed once as sorted relative paths, and that list drives both the
// matcher passes and the comparison. Each pass reads a file, cuts it into lines, hands them to the
// matcher under a host that shows nothing, and writes the result to its own output folder. Perl
// then edits a separate copy in place, so the source tree stays unchanged between the
// measurements.
struct NullHost : TRunHost {
    void processMessages() override {}
    TConfirmAnswer confirm(const std::string&) override { return TConfirmAnswer::Yes; }
    int messageBox(const std::string&, MsgDlgType, int) override { return mrOk; }
    void clearMemo() override {}
    void addMemoLine(const std::string&) override {}
    void setHint(const std::string&) override {}
    void setLabel(TProcessLabel, const std::string&) override {}
    void showProgress(TProgressBar, bool) override {}
    void setProgressMax(TProgressBar, int) override {}
    void setProgress(TProgressBar, int) override {}
};

// A xorshift generator with a fixed seed, so the same size and line mode give the same tree on
// each run. The state must not be zero, because shifts and xors would then yield zero forever.
struct Rng {
    std::uint64_t s = 0x9e3779b97f4a7c15ull;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Joins one to three syllables, some of them reserved words, so names like DoCount hold a word
// that a whole-word rule must leave alone. A single syllable such as Begin is a match by itself.
std::string identifier(Rng& r) {
    static const char* const syl[] = {"Count", "Item", "Index", "Form", "Table", "Value", "Name", "Data", "Str",
                                      "Begin", "Ending", "List", "Do", "To", "Info", "Or", "And", "Buf", "Pos", "Is"};
    std::string id;
    const std::size_t n = 1 + r.below(3);
    for (std::size_t i = 0; i < n; ++i) id += syl[r.below(std::size(syl))];
    if (r.below(4) == 0) id += std::to_string(r.below(100));
    // Each syllable starts with a capital, so adding 32 gives the small ASCII letter: C (67)
    // becomes c (99).
    if (r.below(6) == 0) id[0] = static_cast<char>(id[0] + 32);
    return id;
}

// One draw in four gives all capitals, one a leading capital, and the other two the word as
// listed. Subtracting 32 is right only for a to z, so the listed words have to be in small
// letters.
std::string keyword(Rng& r) {
    std::string k(PascalWords[r.below(PascalWords.size())].word());
    switch (r.below(4)) {
        case 0: for (char& c : k) c = static_cast<char>(c - 32); break;
        case 1: k[0] = static_cast<char>(k[0] - 32); break;
        default: break;
    }
    return k;
}

// The draws run in a fixed order, since a braced list is evaluated from left to right. Adding or
// moving a draw changes the rest of the generated tree, and timings from before and after are then
// no longer comparable.
std::string sourceLine(Rng& r, bool oneLine) {
    std::string line(2 * r.below(5), ' ');
    auto add = [&line](std::initializer_list<std::string> parts) {
        for (const auto& p : parts) line += p;
        return line;
    };
    switch (r.below(10)) {
        // Drops the indentation as well, so the line is truly empty.
        case 0: return {};
        case 1: return add({"{ ", identifier(r), " ", keyword(r), " ", identifier(r), " }"});
        case 2:
            // An end-of-line comment would hide the rest of a joined line.
            if (oneLine) return add({"(* ", keyword(r), " the ", identifier(r), " *)"});
            return add({"// ", keyword(r), " the ", identifier(r), " ", keyword(r)});
        case 3: return add({identifier(r), " := '", identifier(r), " ", keyword(r), "';"});
        default: break;
    }
    const std::size_t tokens = 3 + r.below(9);
    for (std::size_t i = 0; i < tokens; ++i) {
        if (i) line += r.below(5) == 0 ? ", " : " ";
        line += r.below(3) == 0 ? keyword(r) : identifier(r);
        if (r.below(8) == 0) add({"(", identifier(r), ")"});
    }
    return line + (r.below(2) ? ";" : "");
}

// Writes whole files until the size is reached, so the tree ends up larger by less than one file.
// A file stops after the line that reaches its own target of 20,000 to 99,999 bytes. Fifty files
// share a folder: file 120 goes to unit2.
void generate(const fs::path& root, std::int64_t bytes, bool oneLine) {
    Rng r;
    std::int64_t done = 0;
    for (int f = 0; done < bytes; ++f) {
        const fs::path dir = root / ("unit" + std::to_string(f / 50));
        fs::create_directories(dir);
        // Files 0, 3, 6 and so on get CR LF, so both kinds of line end occur in a tree with normal
        // lines.
        const bool crlf = f % 3 == 0;
        std::string text;
        const std::size_t size = 20000 + r.below(80000);
        const char* lineEnd = oneLine ? " " : crlf ? "\r\n" : "\n";
        while (text.size() < size) text += sourceLine(r, oneLine) + lineEnd;
        std::ofstream(dir / ("file" + std::to_string(f) + ".pas"), std::ios::binary) << text;
        done += static_cast<std::int64_t>(text.size());
    }
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Paths are relative so that one list fits the source, the matcher's output and perl's copy.
// Directory iteration has no promised order; sorting gives each pass the same one.
std::vector<fs::path> filesUnder(const fs::path& root) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root));
    std::sort(out.begin(), out.end());
    return out;
}

// Gives the command's exit code, or -1 when it did not exit normally.
int run(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Inside single quotes the shell treats only the quote itself specially, so it is closed, escaped
// and reopened: a'b becomes 'a'\''b'.
std::string quote(const fs::path& p) {
    std::string s = "'";
    for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/zq_matcher_XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = tmpl;
    // A folder given by the caller is only read; the output, the script and perl's copy go under
    // work, which is removed at the end.
    fs::path src = argc > 1 ? fs::path(argv[1]) : work / "src";
    if (argc <= 1) {
        const char* mb = std::getenv("ZQ_BENCH_MB");
        const char* oneLine = std::getenv("ZQ_BENCH_ONE_LINE");
        generate(src, (mb ? std::atoll(mb) : 50) * 1000 * 1000, oneLine && std::string(oneLine) == "1");
    }
    const auto files = filesUnder(src);
    std::int64_t total = 0;
    for (const auto& f : files) total += static_cast<std::int64_t>(fs::file_size(src / f));

    std::vector<std::string> list;
    AddPredefinedList(list, "Pascal Upper Case");
    std::vector<TReplaceRule> rules;
    ParseReplacementList(list, rules);
    std::vector<std::string> textComments, lineComments;

    auto zqPass = [&](const fs::path& out, bool excludeComments) {
        // A new host and state for each pass keep the change count and results lines of one pass
        // out of the next.
        NullHost host;
        TRunState state(&host);
        state.FRunning = true;
        state.Options.FExcludeComments = excludeComments;
        LoadCommentIndicators(excludeComments ? "Pascal:{ };(* *)" : "", excludeComments ? "//" : "", textComments,
                              lineComments);
        TLineMatcher m(state);
        m.SetRules(rules, textComments, lineComments, list);
        std::string output, written;
        const auto t0 = Clock::now();
        std::int64_t lines = 0;
        for (const auto& f : files) {
            const std::string text = readAll(src / f);
            const std::string srcPath = (src / f).string(), destPath = (out / f).string();
            written.clear();
            written.reserve(text.size() + text.size() / 8);
            // These last for the whole file and start afresh for the next, so an open comment at
            // the end of one file cannot affect another.
            std::uint8_t depth = 0;
            bool header = false, cancelled = false;
            std::int64_t n = 0;
            for (std::size_t pos = 0; pos < text.size();) {
                std::size_t nl = text.find('\n', pos);
                const std::size_t next = nl == std::string::npos ? text.size() : nl + 1;
                std::size_t end = nl == std::string::npos ? text.size() : nl;
                // The CR belongs to the line end, not to the text to match. For "ab\r\n" at pos 0,
                // nl is 3, next is 4 and end drops to 2, so the matcher sees "ab".
                if (end > pos && text[end - 1] == '\r') --end;
                const std::string_view line(text.data() + pos, end - pos);
                state.CheckCancel();
                ++n;
                // Empty lines are counted but skip the matcher.
                if (!line.empty()) {
                    const TLineResult r =
                        m.ReplaceInLine(line, srcPath, destPath, n, depth, header, cancelled, output);
                    if (r == TLineResult::Changed) written += output;
                    else written += line;
                }
                // Copies the original line end, whichever it was, and nothing after a last line
                // without one. The comparison with perl's files depends on this.
                written.append(text, end, next - end);
                pos = next;
            }
            lines += n;
            fs::create_directories((out / f).parent_path());
            std::ofstream(out / f, std::ios::binary) << written;
        }
        // The time covers reading and writing the files too, as perl's does.
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("matcher%s: %.3f s, %.1f MB/s, %lld lines, %lld changes, %zu results lines\n",
                    excludeComments ? " (comments excluded)" : "", s, total / s / 1e6, static_cast<long long>(lines),
                    static_cast<long long>(state.FChangeCount), state.FResults.size());
        return s;
    };

    std::printf("tree: %zu files, %.1f MB\n", files.size(), total / 1e6);
    const double zq = zqPass(work / "zq", false);
    // Perl's rules know nothing of comments, so this pass is timed only and the first one is
    // compared.
    zqPass(work / "zq_comments", true);

    if (const char* p = std::getenv("ZQ_BENCH_PERL"); p && std::string(p) == "0") {
        fs::remove_all(work);
        return 0;
    }

    // The same rules for perl, over a copy of the tree.
    const fs::path script = work / "rules.pl";
    {
        // The enclosing block closes the stream, so the whole script is on disk before perl reads
        // it.
        std::ofstream ps(script);
        // The two sides differ on digits: a digit before the word still allows a match, one after
        // it does not. So 9end becomes 9END, while end9 stays.
        for (const TKeyword& k : PascalWords)
            ps << "s/(?<![A-Za-z_])" << k.word() << "(?![A-Za-z0-9_])/" << UpperCaseAZ(k.word()) << "/gi;\n";
    }
    const fs::path perlTree = work / "perl";
    fs::copy(src, perlTree, fs::copy_options::recursive);
    const auto t0 = Clock::now();
    // The copy is made before the clock starts, but starting the shell, find and xargs is counted.
    // Null-separated names keep blanks in paths intact, and the script's absolute path still holds
    // after the cd.
    const int rc = run("cd " + quote(perlTree) + " && find . -type f -print0 | xargs -0 perl -p -i " + quote(script));
    const double perl = std::chrono::duration<double>(Clock::now() - t0).count();
    if (rc != 0) {
        std::printf("perl failed (%d)\n", rc);
    } else {
        std::printf("perl -p: %.3f s, %.1f MB/s\n", perl, total / perl / 1e6);
        std::size_t differ = 0;
        for (const auto& f : files)
            if (readAll(work / "zq" / f) != readAll(perlTree / f)) ++differ;
        // A ratio below 1 means the matcher was faster. Differing files are only reported; the
        // exit code stays 0.
        std::printf("files that differ: %zu; matcher / perl time: %.2f\n", differ, zq / perl);
    }
    fs::remove_all(work);
    return 0;
}
