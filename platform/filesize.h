#pragma once
// Sizes of files named by their exact Windows folder and name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Each name is taken exactly as it stands (no case-blind lookup) and a link is
// measured as itself, never followed. The folder is opened once for a run of
// names in it, so a million files of a few folders cost a stat each.
class ExactSizer {
public:
    ExactSizer() = default;
    ~ExactSizer();
    ExactSizer(const ExactSizer&) = delete;
    ExactSizer& operator=(const ExactSizer&) = delete;

    // The bytes of the entry name in winFolder; nullopt when there is no such
    // entry, it is a folder, or name is empty.
    std::optional<std::int64_t> size(std::string_view winFolder, std::string_view name);

private:
    std::string folder_;
    int fd_ = -1;
    bool opened_ = false;
};

}  // namespace plat
