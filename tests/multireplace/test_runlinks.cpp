// A run never reads or writes through a symbolic link: a listed or named link
// is reported and left alone, a destination that is a link is not written, and
// names exchanged for links while runs go on (by another thread, as another
// process would) never lead a run outside the chosen folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <set>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>

#include "multireplace/FormStream.h"
#include "multireplace/qzDirList.h"
#include "scripted_driver_host.h"

namespace {

// A file's inode and text: whether it was replaced or rewritten.
struct Stamp {
    ino_t inode = 0;
    std::string text;
    bool operator==(const Stamp& o) const { return inode == o.inode && text == o.text; }
};
std::ostream& operator<<(std::ostream& out, const Stamp& s) { return out << "inode " << s.inode << ": " << s.text; }

Stamp stampOf(const TempTree& tree, const std::string& rel) {
    struct stat st {};
    if (::lstat(tree.path(rel).c_str(), &st) != 0) return {};
    return {st.st_ino, tree.read(rel)};
}

bool isLink(const TempTree& tree, const std::string& rel) {
    struct stat st {};
    return ::lstat(tree.path(rel).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Exchanges two names in a loop on a thread of its own until stopped, and
// then once more when that leaves them exchanged, so that they end as they
// began.
class Exchanger {
public:
    Exchanger(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
        thread_ = std::thread([this] {
            while (!stop_.load(std::memory_order_relaxed)) {
                if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0)
                    count_.fetch_add(1, std::memory_order_relaxed);
                else
                    failed_ = errno;
                std::this_thread::yield();
            }
        });
    }
    ~Exchanger() { stop(); }
    // The exchanges made so far.
    long count() const { return count_.load(std::memory_order_relaxed); }
    // Waits (a few seconds at most) until the thread has made its first
    // exchange, so that a busy machine cannot leave the race unraced.
    void waitForFirst() const {
        for (int i = 0; i < 10000 && count() == 0 && failed_ == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The exchanges made; the names stand as they began.
    long stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            if (count_ % 2 && ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++count_;
        }
        return count_;
    }
    int failed() const { return failed_; }

private:
    std::string a_, b_;
    std::atomic<bool> stop_{false};
    std::atomic<long> count_{0};
    std::atomic<int> failed_{0};
    std::thread thread_;
};

class RunLinksTest : public DriverRunTest {
protected:
    void SetUp() override {
        DriverRunTest::SetUp();
        host.setup.replacementList = {"begin BEGIN", "TForm1 TFormX /DFM"};
    }
    void sameDir(bool on) { host.setup.sameDir = run.Options.FSameDir = on; }
    void start(std::vector<std::string> entries) {
        host.setup.sourceFiles = std::move(entries);
        run.FResults.clear();
        driver.ButtonPRCSStartClick();
    }
    std::set<std::string> names(const std::string& rel) const {
        std::set<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(tree.path(rel))) out.insert(e.path().filename().string());
        return out;
    }
    // The results after the header.
    std::vector<std::string> results() const {
        const auto end = std::find(run.FResults.begin(), run.FResults.end(), std::string("Results:"));
        return std::vector<std::string>(end == run.FResults.end() ? end : end + 1, run.FResults.end());
    }
};

std::string formNamed(const char* component, const char* caption = "begin form") {
    TFormWriter w;
    w.BeginObject("TForm1", component).Property("Caption").String(caption).EndObject();
    return w.Form();
}

TEST_F(RunLinksTest, LinkedSourcesAreReportedAndNothingIsWritten) {
    tree.write("src/inside.pas", "begin inside\n");
    tree.write("outside/secret.pas", "begin secret\n");
    tree.write("outside/secret.dfm", formNamed("Form1"));
    ::symlink("inside.pas", tree.path("src/in.pas").c_str());
    ::symlink(tree.path("outside/secret.pas").c_str(), tree.path("src/out.pas").c_str());
    ::symlink(tree.path("outside/secret.dfm").c_str(), tree.path("src/out.dfm").c_str());
    ::symlink("nowhere.pas", tree.path("src/dangling.pas").c_str());
    const Stamp inside = stampOf(tree, "src/inside.pas"), secret = stampOf(tree, "outside/secret.pas"),
                form = stampOf(tree, "outside/secret.dfm");
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same ? "same-directory update" : "into the destination");
        sameDir(same);
        host.messages.clear();
        start({"in.pas", "out.pas", "out.dfm", "dangling.pas"});
        EXPECT_EQ(results(), (std::vector<std::string>{" ", "C:\\src\\in.pas -> [symbolic link, not processed]",
                                                       " ", "C:\\src\\out.pas -> [symbolic link, not processed]",
                                                       " ", "C:\\src\\out.dfm -> [symbolic link, not processed]",
                                                       " ", "C:\\src\\dangling.pas -> [symbolic link, not processed]"}));
        EXPECT_EQ(host.messages.size(), same ? 1u : 0u);  // the same-directory question alone
        EXPECT_EQ(stampOf(tree, "src/inside.pas"), inside);
        EXPECT_EQ(stampOf(tree, "outside/secret.pas"), secret);
        EXPECT_EQ(stampOf(tree, "outside/secret.dfm"), form);
        EXPECT_EQ(names("src"), (std::set<std::string>{"inside.pas", "in.pas", "out.pas", "out.dfm", "dangling.pas"}));
        EXPECT_TRUE(names("dest").empty());
        EXPECT_FALSE(run.FCancelled);
    }
}

TEST_F(RunLinksTest, FolderOfANamedSourceThatIsALinkIsNotEntered) {
    tree.write("outside/secret.pas", "begin secret\n");
    ::symlink(tree.path("outside").c_str(), tree.path("src/sub").c_str());
    const Stamp secret = stampOf(tree, "outside/secret.pas");
    sameDir(true);
    start({"sub\\secret.pas"});
    EXPECT_EQ(results(), (std::vector<std::string>{" ", "c:\\src\\sub\\secret.pas -> [symbolic link, not processed]"}));
    EXPECT_EQ(stampOf(tree, "outside/secret.pas"), secret);
    EXPECT_EQ(names("outside"), std::set<std::string>{"secret.pas"});
}

TEST_F(RunLinksTest, DestinationsThatAreLinksAreNotWritten) {
    tree.write("src/a.pas", "begin a\n");
    tree.write("src/f.dfm", formNamed("Form1"));
    tree.write("src/b.bin", std::string("\x01\x02 binary", 9));
    tree.write("outside/secret.txt", "secret\n");
    for (const char* name : {"a.pas", "f.dfm", "b.hex"})
        ::symlink(tree.path("outside/secret.txt").c_str(), tree.path(std::string("dest/") + name).c_str());
    const Stamp secret = stampOf(tree, "outside/secret.txt");
    host.setup.hexDump = run.Options.FHexDump = true;
    start({"a.pas", "f.dfm", "b.bin"});
    const std::vector<std::string> r = results();
    const auto has = [&](const std::string& line) { return std::find(r.begin(), r.end(), line) != r.end(); };
    EXPECT_TRUE(has("C:\\src\\a.pas -> C:\\dest\\a.pas [destination is a symbolic link, not written]"));
    EXPECT_TRUE(has("C:\\src\\f.dfm -> C:\\dest\\f.dfm [destination is a symbolic link, not written]"));
    EXPECT_TRUE(has("  [hex dump not written: it is a symbolic link]"));
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_EQ(stampOf(tree, "outside/secret.txt"), secret);
    for (const char* name : {"a.pas", "f.dfm", "b.hex"}) EXPECT_TRUE(isLink(tree, std::string("dest/") + name)) << name;
    EXPECT_EQ(names("dest"), (std::set<std::string>{"a.pas", "f.dfm", "b.hex", "f.hex"}));
    EXPECT_EQ(names("src"), (std::set<std::string>{"a.pas", "f.dfm", "b.bin"}));
}

// A folder is opened once for the files in it, within a run: the next run
// finds the folder that stands under the name then.
TEST_F(RunLinksTest, EachRunLooksItsFoldersUpAfresh) {
    sameDir(true);
    tree.write("src/a.pas", "begin one\n");
    tree.write("src/b.pas", "begin one\n");
    start({"a.pas", "b.pas"});
    EXPECT_EQ(tree.read("src/b.pas"), "BEGIN one\n");
    std::filesystem::rename(tree.path("src"), tree.path("old"));
    tree.write("src/a.pas", "begin two\n");
    tree.write("src/b.pas", "begin two\n");
    start({"a.pas", "b.pas"});
    EXPECT_EQ(tree.read("src/a.pas"), "BEGIN two\n");
    EXPECT_EQ(tree.read("src/b.pas"), "BEGIN two\n");
    EXPECT_EQ(tree.read("old/a.pas"), "BEGIN one\n");
    EXPECT_EQ(tree.read("old/b.pas"), "BEGIN one\n");
}

// A source and a link to a file outside exchanged over and over while runs go
// on (an even number of times in each run): the outside file never changes,
// the destination never holds its text, the tree's names end as they began,
// no new file of a run is left behind, and after each run the source's text
// is under its own name, or the results line says where it is.
TEST_F(RunLinksTest, SourceExchangedForALinkWhileRunsGoOnNeverReachesOutside) {
    const struct Case {
        const char* what;
        const char* name;
        bool sameDir;
    } cases[] = {
        {"text, same-directory update", "a.pas", true},
        {"text, into the destination", "a.pas", false},
        {"form, same-directory update", "f.dfm", true},
        {"form, into the destination", "f.dfm", false},
    };
    const std::string secretForm = formNamed("Form1", "secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool form = std::strcmp(c.name, "f.dfm") == 0;
        std::filesystem::remove_all(tree.path("src"));
        std::filesystem::remove_all(tree.path("dest"));
        std::filesystem::remove_all(tree.path("outside"));
        tree.write(std::string("src/") + c.name, form ? formNamed("Form2") : "begin tree\n");
        tree.write("outside/secret", form ? secretForm : "begin secret\n");
        tree.mkdir("dest");
        ::symlink(tree.path("outside/secret").c_str(), tree.path("src/zlink").c_str());
        const Stamp secret = stampOf(tree, "outside/secret");
        sameDir(c.sameDir);
        const std::string source = std::string("src/") + c.name;
        int outsideText = 0, runs = 0, exchangedSilently = 0;
        long exchanges = 0;
        // A few dozen runs, more while the other thread has hardly run.
        for (; runs < 2000 && (runs < 75 || exchanges < 50); ++runs) {
            Exchanger swap(tree.path(source), tree.path("src/zlink"));
            swap.waitForFirst();
            start({c.name});
            exchanges += swap.stop();
            EXPECT_EQ(swap.failed(), 0) << std::strerror(swap.failed());
            if (!c.sameDir && tree.exists(std::string("dest/") + c.name) &&
                tree.read(std::string("dest/") + c.name).find("secret") != std::string::npos)
                ++outsideText;
            if (!(stampOf(tree, "outside/secret") == secret)) break;
            if (isLink(tree, source)) {
                const std::vector<std::string> r = results();
                const bool said = std::any_of(r.begin(), r.end(), [](const std::string& line) {
                    return line.find("now at C:\\src\\zlink") != std::string::npos;
                });
                exchangedSilently += !said;
                // Left exchanged: as they were again for the next run.
                ::renameat2(AT_FDCWD, tree.path(source).c_str(), AT_FDCWD, tree.path("src/zlink").c_str(),
                            RENAME_EXCHANGE);
            }
        }
        EXPECT_GT(exchanges, 0);
        EXPECT_EQ(stampOf(tree, "outside/secret"), secret);
        EXPECT_EQ(outsideText, 0);
        EXPECT_EQ(exchangedSilently, 0) << "of " << runs << " runs";
        // The tree's own text is still in the tree, under one name or
        // another: the other process renamed meanwhile, nothing is lost.
        int kept = 0;
        for (const std::string& n : names("src"))
            if (!isLink(tree, "src/" + n)) kept += tree.read("src/" + n).find(form ? "Form2" : " tree") != std::string::npos;
        EXPECT_GE(kept, 1);
        EXPECT_EQ(names("src"), (std::set<std::string>{c.name, "zlink"}));
        for (const std::string& n : names("dest")) EXPECT_EQ(n, c.name);
        EXPECT_FALSE(run.FCancelled);
    }
}

// The recursive list with a folder of the tree exchanged for a link to a
// folder outside while it is built: no name from outside is ever listed.
TEST(RecursiveListLinks, FolderExchangedForALinkWhileListedListsNothingOutside) {
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    for (int i = 0; i < 20; ++i) {
        tree.write("tree/d/own" + std::to_string(i) + ".txt");
        tree.write("outside/leak" + std::to_string(i) + ".txt");
    }
    tree.write("tree/d/deeper/own.txt");
    tree.write("outside/deeper/leak.txt");
    ::symlink(tree.path("outside").c_str(), tree.path("tree/dl").c_str());
    int leaked = 0, lists = 0;
    long exchanges = 0;
    {
        Exchanger swap(tree.path("tree/d"), tree.path("tree/dl"));
        swap.waitForFirst();
        for (; lists < 3000 && (lists < 300 || swap.count() < 50); ++lists) {
            TqzRecursiveDirsFileList list;
            list.BuildFileList("C:\\tree", "*.*");
            for (const std::string& f : list.Files())
                if (f.find("leak") != std::string::npos) ++leaked;
        }
        exchanges = swap.stop();
    }
    EXPECT_GT(exchanges, 0);
    EXPECT_EQ(leaked, 0) << "of " << lists << " lists";
}

}  // namespace
