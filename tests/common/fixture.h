#pragma once
// A temporary folder tree for a test, removed afterwards, with drive C: (or
// any letter) mapped onto it.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }  // host path, no trailing '/'
    std::string path(const std::string& rel) const;     // root + "/" + rel
    // Makes the parent folders and writes the file.
    void write(const std::string& rel, const std::string& content = {});
    void mkdir(const std::string& rel);
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;

private:
    std::string root_;
};

// Sets an environment variable (nullopt: unsets it) for a scope, and puts it
// back as it was.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
private:
    const char* name_;
    std::optional<std::string> old_;
};

// Maps drive letters to host folders for a scope and puts the table back after.
// Also keeps the process's current folder as it was.
class ScopedDrives {
public:
    ScopedDrives(std::vector<std::pair<char, std::string>> table);
    ~ScopedDrives();
private:
    std::string savedCwd_;
};

// Everything below a host folder, to see that nothing in it changed: each
// entry by its path relative to it, with a regular file's content, a link's
// target, "<dir>" for a folder.
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

// Runs body in a forked child: what it answers ("" when it found nothing
// wrong), or how the child ended without answering. body is given the write
// end of the pipe its answer goes back through (closed on exec), which it may
// move to another descriptor and must keep open.
std::string AnswerFromChild(const std::function<std::string(int& answerFd)>& body);
// Runs body in a child process whose open-file limit is `limit`, holding no
// descriptor but the standard three and the pipe it answers through: what
// the body answers ("" when all is well), or how the child ended.
std::string WithFileLimit(unsigned long limit, const std::function<std::string()>& body);
// Takes n descriptors at the highest numbers below the open-file limit, as a
// program holds its own around a walk (above every number the walk is given,
// so only a count of them tells how few are left). "" or what failed.
std::string holdDescriptors(int n);
// Runs body in a child process inside a private mount namespace: what it
// mounts never reaches the host, and goes with the child. Answers the body's
// answer ("" when it found nothing wrong, else what it found). When this
// machine does not let the test mount (not root, no namespaces), answers ""
// and sets skip to the reason.
std::string InPrivateMounts(const std::function<std::string()>& body, std::string& skip);
// Runs body inside InPrivateMounts on a new, empty btrfs file system in a
// sparse 128 MiB image in t, loop-mounted on t's folder "mnt" (its host path
// given to body) and unmounted after. Sets skip where btrfs-progs is missing
// or no loop device can be had here.
std::string InLoopBtrfs(TempTree& t, const std::function<std::string(const std::string& mnt)>& body,
                        std::string& skip);
// Bind-mounts folder `from` onto folder `onto` (inside InPrivateMounts).
// "" or the system's reason.
std::string BindMount(const std::string& from, const std::string& onto);

// Makes the mount rule see, for a scope, each `point` as a folder of a mount
// of its own (ID id, as the kernel would give it), with all below it; `root`:
// the point is that mount's root (a mount point), else only a folder of it.
struct FakeMount {
    std::string point;
    std::uint64_t id;
    bool root = true;
};
class ScopedFakeMounts {
public:
    explicit ScopedFakeMounts(std::vector<FakeMount> mounts);
    ~ScopedFakeMounts();
    ScopedFakeMounts(const ScopedFakeMounts&) = delete;
    ScopedFakeMounts& operator=(const ScopedFakeMounts&) = delete;
};
