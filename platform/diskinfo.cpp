/*
 * Works out the total and free bytes of a drive, given by number or by letter. DiskSize and
 * DiskFree turn the number into a letter, ask driveFigures and answer -1 when either step yields
 * nothing. driveFigures asks the installed hook first and queries the file system only when the
 * hook gives no figures.
 */
#include "platform/diskinfo.h"

#include <limits>
#include <sys/statvfs.h>

#include "platform/winpath.h"

namespace {

std::int64_t blocksToBytes(unsigned long long blocks, unsigned long long blockSize) {
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    // Dividing first detects an overflow before the product can wrap; too large a result becomes
    // the highest signed 64-bit value. A zero block size skips the division and gives 0.
    if (blockSize != 0 && blocks > kMax / blockSize) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(blocks * blockSize);
}

// Drive numbers: 0 the current drive, 1 = A:, 2 = B:, ...
char letterOfDrive(int drive) {
    if (drive == 0) {
        const std::string cur = GetCurrentDir();
        // A current folder without a drive letter yields 0, which callers take as no drive.
        if (cur.size() < 2 || cur[1] != ':') return 0;
        const char c = cur[0];
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (drive < 1 || drive > 26) return 0;
    // Drive 3 gives 'A' + 3 - 1, which is 'C'.
    return static_cast<char>('A' + drive - 1);
}

}  // namespace

namespace plat {

namespace {
std::function<std::optional<DriveFigures>(char)>& figuresHook() {
    static std::function<std::optional<DriveFigures>(char)> hook;
    return hook;
}
}  // namespace

void setDriveFiguresHook(std::function<std::optional<DriveFigures>(char letter)> hook) {
    figuresHook() = std::move(hook);
}

std::optional<DriveFigures> driveFigures(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    if (figuresHook())
        if (auto made = figuresHook()(letter)) return made;
    const auto root = driveRoot(letter);
    if (!root) return std::nullopt;
    struct statvfs sv;
    if (statvfs(root->c_str(), &sv) != 0) return std::nullopt;
    // The block counts are in f_frsize units; f_bsize serves only where that field is zero.
    const unsigned long long unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    return DriveFigures{blocksToBytes(sv.f_blocks, unit), blocksToBytes(sv.f_bavail, unit),
                        static_cast<std::int64_t>(unit)};
}

}  // namespace plat

std::int64_t DiskSize(int drive) {
    const char letter = letterOfDrive(drive);
    if (!letter) return -1;
    const auto f = plat::driveFigures(letter);
    return f ? f->totalBytes : -1;
}

std::int64_t DiskFree(int drive) {
    const char letter = letterOfDrive(drive);
    if (!letter) return -1;
    const auto f = plat::driveFigures(letter);
    return f ? f->freeBytes : -1;
}
