#pragma once
// The size of one file named by its exact Windows path.
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// The bytes of the entry of exactly this name (no case-blind lookup; a link
// is measured as itself, never followed). nullopt when no such entry exists
// or it is a folder.
std::optional<std::int64_t> exactFileSize(const std::string& winPath);

}  // namespace plat
