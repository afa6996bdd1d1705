#pragma once
// Drive figures (statvfs on the drive's folder), 64-bit.
#include <cstdint>
#include <optional>

namespace plat {
struct DriveFigures {
    std::int64_t totalBytes;
    std::int64_t freeBytes;    // available to this user
    std::int64_t clusterSize;  // the file system's block size
};
// nullopt when the letter has no drive or its folder does not answer statvfs.
std::optional<DriveFigures> driveFigures(char letter);
}  // namespace plat

// Delphi: drive 0 is the current drive, 1 is A:; -1 when the query fails.
std::int64_t DiskSize(int drive);
std::int64_t DiskFree(int drive);
