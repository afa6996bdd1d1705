#pragma once
// Drive figures (statvfs on the drive's folder), 64-bit.
#include <cstdint>
#include <functional>
#include <optional>

namespace plat {
struct DriveFigures {
    std::int64_t totalBytes;
    std::int64_t freeBytes;    // available to this user
    std::int64_t clusterSize;  // the file system's block size
};
// nullopt when the letter has no drive or its folder does not answer statvfs.
std::optional<DriveFigures> driveFigures(char letter);

// Tests: made-up figures for a drive. The hook answers for a letter (upper
// case), or nullopt to let the real query answer; an empty hook removes it.
void setDriveFiguresHook(std::function<std::optional<DriveFigures>(char letter)> hook);
}  // namespace plat

// Drive 0 is the current drive, 1 is A:; -1 when the query fails.
std::int64_t DiskSize(int drive);
std::int64_t DiskFree(int drive);
