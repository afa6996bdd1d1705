// Times the sub-folder file list of a run and the binary-file test over a
// tree: zq_dirlist <host folder> [mask text]. Without a folder it builds a
// tree of 100 folders x 500 files in a temporary folder first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "multireplace/qzDirList.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::string root;
    bool made = false;
    if (argc > 1) {
        root = fs::absolute(argv[1]).string();
    } else {
        std::string tmpl = (fs::temp_directory_path() / "zq-dirlist-XXXXXX").string();
        // mkdtemp writes the real name over the X's in tmpl, so root is taken from it only after
        // success.
        if (!mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        root = tmpl;
        for (int d = 0; d < 100; ++d) {
            // Folder 25 becomes d5/sub25: 20 top folders with five sub-folders each.
            std::string top = "d", sub = "sub";
            top += std::to_string(d % 20);
            sub += std::to_string(d);
            fs::path dir = fs::path(root) / top / sub;
            fs::create_directories(dir);
            for (int f = 0; f < 500; ++f)
                std::ofstream(dir / ("file" + std::to_string(f) + (f % 2 ? ".pas" : ".txt"))) << "unit x;\n";
        }
        made = true;
    }
    const std::string masks = argc > 2 ? argv[2] : "*.pas;*.txt";
    plat::setDrives({{'C', root}});

    auto t0 = std::chrono::steady_clock::now();
    TqzRecursiveDirsFileList list;
    std::int64_t shown = 0;
    list.SetStatusPanel([&](const std::string&) { ++shown; });
    list.BuildFileList("C:\\", masks);
    auto t1 = std::chrono::steady_clock::now();
    std::int64_t binary = 0, bytes = 0;
    for (const auto& f : list.Files()) {
        bytes += FileSizeOf(f);
        // Only a result of exactly 1 counts as binary.
        binary += IsBinaryFile(f, 512) == 1;
    }
    auto t2 = std::chrono::steady_clock::now();
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("files %lld  walk %.1f ms  size+binary test %.1f ms  bytes %lld  binary %lld\n",
                static_cast<long long>(list.GetCount()), ms(t0, t1), ms(t1, t2), static_cast<long long>(bytes),
                static_cast<long long>(binary));
    // A folder named by the caller is left in place.
    if (made) fs::remove_all(root);
    return 0;
}
