#pragma once
// Shared by the fuzz targets: checks that abort with what failed, inputs cut
// into lines, and a scratch folder on a memory file system.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

[[noreturn]] inline void failed(const char* what, const char* file, int line, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
    std::abort();
}

// Bytes shown with C escapes, so that a failure prints its input readably.
inline std::string shown(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c >= 32 && c < 127) out += static_cast<char>(c);
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The lines of the input; a last line without an end counts, a line end is
// "\n" alone (a "\r" before it stays part of the line).
inline std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

// A private folder for the run, on /dev/shm when there is one (the settings
// file writer syncs every write: on a disk that would be most of the time),
// removed when the program ends normally.
inline const std::string& scratchFolder() {
    // Never destroyed: the handler that removes it runs after static destructors.
    static const std::string* folder = [] {
        namespace fs = std::filesystem;
        std::string base = "/tmp";
        std::error_code ec;
        if (fs::is_directory("/dev/shm", ec)) base = "/dev/shm";
        else if (const char* t = std::getenv("TMPDIR"); t && *t == '/') base = t;
        std::string templ = base + "/fuzz-XXXXXX";
        if (!mkdtemp(templ.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] { std::error_code e; std::filesystem::remove_all(scratchFolder(), e); });
        return new std::string(templ);
    }();
    return *folder;
}

}  // namespace fuzz

#define FUZZ_CHECK(cond) \
    do { if (!(cond)) ::fuzz::failed(#cond, __FILE__, __LINE__, {}); } while (0)
#define FUZZ_CHECK_MSG(cond, detail) \
    do { if (!(cond)) ::fuzz::failed(#cond, __FILE__, __LINE__, (detail)); } while (0)
