/*
 * Gives tests a disposable folder tree, scoped changes to process-wide state, and child processes
 * for work that must not touch the test program itself. The scoped objects take effect in their
 * constructors and undo it in their destructors, so their lifetime is the scope. The child runners
 * stack: each passes its body down to one function that forks, and results come back as text,
 * where an empty string means nothing was wrong.
 */
#include "fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "platform/mounts.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;

// mkdtemp replaces the X's in the buffer it is given, so the string holds the name of the new
// folder afterwards.
TempTree::TempTree() {
    std::string tmpl = (fs::temp_directory_path() / "tw-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
}

TempTree::~TempTree() {
    std::error_code ec;
    // Give back write permission a test may have taken, then remove.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Permissions are added while the iterator stands on a folder, before the next increment
        // tries to descend into it. Links are passed over because changing permissions follows
        // them and would alter a target that may lie outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

std::string TempTree::path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

void TempTree::write(const std::string& rel, const std::string& content) {
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

void TempTree::mkdir(const std::string& rel) { fs::create_directories(path(rel)); }

// A file that cannot be opened reads as "", the same as an empty one; use exists() to tell them
// apart.
std::string TempTree::read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempTree::exists(const std::string& rel) const {
    std::error_code ec;
    // Looks at the entry itself, so a dangling link counts as existing.
    return fs::symlink_status(path(rel), ec).type() != fs::file_type::not_found;
}

ScopedDrives::ScopedDrives(std::vector<std::pair<char, std::string>> table) {
    char buf[4096];
    // If the current folder cannot be had, savedCwd_ stays empty and the destructor leaves the
    // current folder alone.
    if (getcwd(buf, sizeof buf)) savedCwd_ = buf;
    std::vector<plat::DriveEntry> entries;
    for (auto& [l, p] : table) entries.push_back({l, p});
    plat::setDrives(std::move(entries));
}

ScopedDrives::~ScopedDrives() {
    plat::setDrives({});
    if (!savedCwd_.empty() && chdir(savedCwd_.c_str()) != 0) {
    }
}

std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Keys keep their leading slash: with root "/tmp/t", the entry "/tmp/t/a/b" becomes
        // "/a/b". This relies on root having no trailing slash.
        const std::string rel = it->path().string().substr(root.size());
        // Links must be tested first: is_directory() follows them, so a link to a folder would be
        // recorded as "<dir>" and a change of its target would go unnoticed.
        if (it->is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel] = "<dir>";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

std::string AnswerFromChild(const std::function<std::string(int& answerFd)>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return std::string("no fork: ") + std::strerror(err);
    }
    if (pid == 0) {
        ::close(fds[0]);
        int out = fds[1];
        std::string answer;
        try {
            answer = body(out);
        } catch (const std::exception& ex) {
            answer = std::string("exception: ") + ex.what();
        }
        // "OK" stands for an empty answer on the pipe, so that the parent can tell a body that
        // found nothing wrong from a child that died before writing.
        if (answer.empty()) answer = "OK";
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t w = ::write(out, answer.data() + done, answer.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += static_cast<std::size_t>(w);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[4096];
    // Reads until end of file, which comes only when every copy of the write end is closed; that
    // is why the parent closed its own first.
    for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        answer.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (answer == "OK") return {};
    // Text from a child that was killed or exited with another status is still reported, appended
    // to that status.
    if (answer.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with status " + std::to_string(status) + " without an answer" +
               (answer.empty() ? std::string() : ": " + answer);
    return answer;
}

std::string WithFileLimit(unsigned long limit, const std::function<std::string()>& body) {
    return AnswerFromChild([&](int& answerFd) -> std::string {
        // With the pipe on 3, everything from 4 up can be closed in one call. answerFd is updated
        // because the child writes its answer through it after the body returns.
        if (::dup2(answerFd, 3) != 3) return std::string("cannot move the pipe: ") + std::strerror(errno);
        answerFd = 3;
        if (::close_range(4, ~0u, 0) != 0) return std::string("cannot keep the pipe alone: ") + std::strerror(errno);
        struct rlimit rl {};
        ::getrlimit(RLIMIT_NOFILE, &rl);
        // The limit bounds descriptor numbers, not just their count: with 10, numbers 0 to 9 are
        // usable, and 0 to 3 are already taken.
        rl.rlim_cur = limit;
        if (::setrlimit(RLIMIT_NOFILE, &rl) != 0) return std::string("setrlimit: ") + std::strerror(errno);
        return body();
    });
}

std::string holdDescriptors(int n) {
    struct rlimit rl {};
    ::getrlimit(RLIMIT_NOFILE, &rl);
    // With a limit of 20 and n = 3 this takes 19, 18 and 17. Each is a copy of standard input,
    // which must be open, and dup2 silently replaces whatever held the number. They stay open
    // until the process ends.
    for (int i = 0; i < n; ++i)
        if (::dup2(0, static_cast<int>(rl.rlim_cur) - 1 - i) < 0) return std::string("dup2: ") + std::strerror(errno);
    return {};
}

std::string InPrivateMounts(const std::function<std::string()>& body, std::string& skip) {
    skip.clear();
    if (::geteuid() != 0) {
        skip = "mounting needs root";
        return {};
    }
    std::string answer = AnswerFromChild([&](int&) -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("SKIP:no private mount namespace: ") + std::strerror(errno);
        // A new namespace starts with the propagation settings of the old one, so on a shared root
        // the mounts made here would still reach the host.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("SKIP:cannot make the mounts private: ") + std::strerror(errno);
        return body();
    });
    // The child can only send text, so a skip travels as a prefix: "SKIP:mkfs.btrfs failed"
    // becomes skip = "mkfs.btrfs failed" and an empty answer. A body may use the prefix too.
    if (answer.rfind("SKIP:", 0) == 0) {
        skip = answer.substr(5);
        return {};
    }
    return answer;
}

std::string InLoopBtrfs(TempTree& t, const std::function<std::string(const std::string& mnt)>& body,
                        std::string& skip) {
    if (std::system("command -v mkfs.btrfs >/dev/null 2>&1 && command -v btrfs >/dev/null 2>&1") != 0) {
        skip = "btrfs-progs is not installed";
        return {};
    }
    t.mkdir("mnt");
    t.write("img");
    std::filesystem::resize_file(t.path("img"), 128 << 20);  // sparse
    const std::string img = t.path("img"), mnt = t.path("mnt");
    return InPrivateMounts(
        [&]() -> std::string {
            if (std::system(("mkfs.btrfs -q '" + img + "' >/dev/null 2>&1").c_str()) != 0)
                return "SKIP:mkfs.btrfs failed";
            if (std::system(("mount -o loop '" + img + "' '" + mnt + "' >/dev/null 2>&1").c_str()) != 0)
                return "SKIP:cannot mount a loop device here";
            std::string answer = body(mnt);
            // Nothing of the process may hold the mount: the current folder
            // goes first.
            if (::chdir("/") != 0 && answer.empty()) answer = "cannot leave the mount";
            // The unmount is tried whatever the body answered, but its failure is reported only
            // when there is no earlier problem to hide.
            if (std::system(("umount '" + mnt + "'").c_str()) != 0 && answer.empty()) answer = "umount failed";
            return answer;
        },
        skip);
}

std::string BindMount(const std::string& from, const std::string& onto) {
    if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "mount --bind " + from + " " + onto + ": " + std::strerror(errno);
    return {};
}

ScopedFakeMounts::ScopedFakeMounts(std::vector<FakeMount> mounts) {
    plat::setMountHook([mounts = std::move(mounts)](std::string_view p) -> std::optional<plat::MountAnswer> {
        // The first match wins, so a nested point must be listed before the one that contains it.
        // For "/mnt/a", the path "/mnt/a/x" gets its ID but is no root, while "/mnt/ab" does not
        // match, because a slash must follow the point.
        for (const FakeMount& m : mounts) {
            if (p == m.point) return plat::MountAnswer{m.root, m.id};
            if (p.size() > m.point.size() && p.substr(0, m.point.size()) == m.point && p[m.point.size()] == '/')
                return plat::MountAnswer{false, m.id};
        }
        return std::nullopt;
    });
}

ScopedFakeMounts::~ScopedFakeMounts() { plat::setMountHook(nullptr); }

// Only the pointer to the name is kept, so the name must outlive the object. The old value is
// copied before setenv can invalidate it, and old_ keeps "set but empty" apart from "not set".
ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
}
