// What one system call of the walk costs on this machine, untraced: an
// fstat of an open folder and a statx of a name relative to a folder's
// handle (the walk's call for each entry), each timed over N calls on a
// folder and a file it makes in a new temporary folder.
//
//   syscall_cost [N]      (default 1,000,000)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    if (n < 1) {
        std::fprintf(stderr, "usage: syscall_cost [N]\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/syscall_cost.XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("syscall_cost: mkdtemp");
        return 1;
    }
    const std::string file = folder + "/entry";
    const int made = open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int rc = 0;
    if (made < 0 || dir < 0) {
        std::perror("syscall_cost: open");
        rc = 1;
    } else {
        using Clock = std::chrono::steady_clock;
        const auto perCall = [n](Clock::time_point from) {
            return std::chrono::duration<double, std::micro>(Clock::now() - from).count() / static_cast<double>(n);
        };
        struct stat st {};
        auto t = Clock::now();
        for (long i = 0; i < n && rc == 0; ++i)
            if (fstat(dir, &st) != 0) rc = 1;
        const double fstatUs = perCall(t);
        struct statx sx {};
        t = Clock::now();
        for (long i = 0; i < n && rc == 0; ++i)
            if (statx(dir, "entry", AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0) rc = 1;
        const double statxUs = perCall(t);
        if (rc) std::perror("syscall_cost: a call failed");
        else std::printf("%ld calls each: fstat %.2f us a call, statx by name %.2f us a call\n", n, fstatUs, statxUs);
    }
    if (made >= 0) close(made);
    if (dir >= 0) close(dir);
    if (unlink(file.c_str()) != 0 || rmdir(folder.c_str()) != 0) {
        std::perror("syscall_cost: removing its temporary folder");
        rc = 1;
    }
    return rc;
}
