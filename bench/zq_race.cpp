// Races ZQ's same-directory update (or a run into an existing destination)
// against another process that exchanges the file's name with a link to a file
// outside, and counts how the rounds end. Each round makes a fresh folder in
// TMPDIR, starts the other process (it exchanges the two names in a loop until
// told to stop, then once more where that leaves them exchanged, so that it
// always exchanges an even number of times), runs ZQ over the file as the Start
// button does, and looks at the folder once the other process has ended:
//
//   own name         the file's text (old or new) under its own name, the link
//                    under its own
//   named            the two exchanged, and the results line says where the
//                    text is ("now at ...zlink")
//   silent           the two exchanged, and the results line names no place
//   other            anything else (a name lost, a file left behind, the
//                    outside file touched): printed
//
// "raced" counts the rounds whose results line reports the file changed
// during the run; "named, own name" the rounds whose line names a place
// although the text ended under its own name (the place was true when the
// writer looked, and the other process moved it on).
//
//   zq_race [--form | --dest] [--lines N] [ROUNDS]
//
// --form races a form file (f.dfm), --dest a destination file (dest/a.pas)
// instead of the source; N lines of text (default 2000); 300 rounds by default.
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "multireplace/FormStream.h"
#include "multireplace/RunDriver.h"
#include "multireplace/ZQConfig.h"
#include "platform/winpath.h"
#include "zqhost.h"

namespace {

using RaceHost = QuietDriverHost;

// Shared with the other process.
struct Shared {
    std::atomic<int> stop{0};
    std::atomic<long> count{0};
    std::atomic<int> error{0};
};

// The other process: exchanges a and b until told to stop, then once more
// where the count is odd.
pid_t startSwapper(Shared* shared, const std::string& a, const std::string& b) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    while (!shared->stop.load(std::memory_order_relaxed)) {
        if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
            shared->count.fetch_add(1, std::memory_order_relaxed);
        else
            shared->error = errno;
    }
    if (shared->count % 2 && ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        ++shared->count;
    ::_exit(0);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool isLinkTo(const std::string& path, const std::string& target) {
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n > 0 && std::string(buf, static_cast<std::size_t>(n)) == target;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

std::string formNamed(const char* component, const char* caption, int lines) {
    TFormWriter w;
    w.BeginObject("TForm1", component).Property("Caption").String(caption);
    for (int i = 0; i < lines / 10; ++i) w.Property("Tag" + std::to_string(i)).String("begin tree");
    w.EndObject();
    return w.Form();
}

}  // namespace

int main(int argc, char** argv) {
    bool form = false, dest = false;
    int rounds = 300, lines = 2000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--form") == 0) form = true;
        else if (std::strcmp(argv[i], "--dest") == 0) dest = true;
        else if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) lines = std::atoi(argv[++i]);
        else rounds = std::atoi(argv[i]);
    }
    if (rounds <= 0 || lines <= 0) {
        std::fprintf(stderr, "usage: zq_race [--form | --dest] [--lines N] [ROUNDS]\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/zq_race.XXXXXX";
    if (!::mkdtemp(base.data())) {
        std::perror("zq_race: mkdtemp");
        return 1;
    }
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("zq_race: mmap");
        return 1;
    }
    Shared* shared = new (memory) Shared;

    const std::string name = form ? "f.dfm" : "a.pas";
    const std::string folder = dest ? "dest" : "src";
    const std::string textPath = base + "/" + folder + "/" + name, linkPath = base + "/" + folder + "/zlink";
    const std::string secret = base + "/outside/secret";
    std::string text;
    if (form) {
        text = formNamed("Form1", "begin form", lines);
    } else {
        for (int i = 0; i < lines; ++i) text += "begin line " + std::to_string(i) + "\n";
    }
    const std::string secretText = form ? formNamed("Form1", "secret", 10) : "begin secret\n";
    const std::string placeLine = "now at C:\\" + folder + "\\zlink";

    int own = 0, named = 0, silent = 0, other = 0, raced = 0, namedOwn = 0;
    long exchanges = 0;
    for (int round = 0; round < rounds; ++round) {
        std::filesystem::remove_all(base + "/src");
        std::filesystem::remove_all(base + "/dest");
        std::filesystem::remove_all(base + "/outside");
        std::filesystem::create_directories(base + "/src");
        std::filesystem::create_directories(base + "/dest");
        std::filesystem::create_directories(base + "/outside");
        std::ofstream(base + "/src/" + name, std::ios::binary) << text;
        if (dest) std::ofstream(textPath, std::ios::binary) << text;
        std::ofstream(secret, std::ios::binary) << secretText;
        if (::symlink(secret.c_str(), linkPath.c_str()) != 0) {
            std::perror("zq_race: symlink");
            return 1;
        }
        plat::setDrives({{'C', base}});

        RaceHost host;
        TRunState run(&host);
        TRunDriver driver(run, host);
        run.PumpInterval = std::chrono::milliseconds(0);
        host.setup.sourcePath = "C:\\src";
        host.setup.destPath = "C:\\dest";
        host.setup.sameDir = run.Options.FSameDir = !dest;
        host.setup.replacementList = {"begin BEGIN", "TForm1 TFormX /DFM"};
        host.setup.sourceFiles = {name};

        shared->stop = 0;
        shared->count = 0;
        shared->error = 0;
        const pid_t swapper = startSwapper(shared, textPath, linkPath);
        if (swapper < 0) {
            std::perror("zq_race: fork");
            return 1;
        }
        while (shared->count == 0 && shared->error == 0) ::sched_yield();
        driver.ButtonPRCSStartClick();
        shared->stop = 1;
        int status = 0;
        ::waitpid(swapper, &status, 0);
        exchanges += shared->count;

        std::string line;
        for (std::size_t i = 0; i < run.FResults.size(); ++i)
            if (const std::string_view l = run.FResults[static_cast<std::int64_t>(i)]; l.find(" -> ") != l.npos)
                line = std::string(l);
        const bool reported = line.find("File changed during the run") != std::string::npos;
        const bool names = line.find(placeLine) != std::string::npos;
        raced += reported;
        const std::set<std::string> expectNames = {name, "zlink"};
        const bool clean = namesIn(base + "/" + folder) == expectNames && readAll(secret) == secretText &&
                           namesIn(base + "/outside") == std::set<std::string>{"secret"} && shared->error == 0;
        const auto holdsText = [&](const std::string& p) {
            if (!isFile(p)) return false;
            const std::string now = readAll(p);
            return now == text || (now.size() == text.size() && now.find("BEGIN") != std::string::npos) ||
                   (form && now.find("TFormX") != std::string::npos);
        };
        if (clean && holdsText(textPath) && isLinkTo(linkPath, secret)) {
            ++own;
            namedOwn += names;
        } else if (clean && holdsText(linkPath) && isLinkTo(textPath, secret)) {
            ++(names ? named : silent);
            if (!names) std::printf("round %d: exchanged silently: %s\n", round, line.c_str());
        } else {
            ++other;
            std::printf("round %d: other (error %d): %s\n", round, shared->error.load(), line.c_str());
            for (const std::string& n : namesIn(base + "/" + folder)) std::printf("  %s\n", n.c_str());
        }
    }
    std::filesystem::remove_all(base);
    std::printf("%d rounds (%s, %d lines, %ld exchanges): own name %d, named %d, silent %d, other %d; "
                "raced %d, named, own name %d\n",
                rounds, form ? "form" : dest ? "destination" : "text", lines, exchanges, own, named, silent, other,
                raced, namedOwn);
    return other || silent ? 1 : 0;
}
