/*
 * Checks drive sizes against statvfs on temporary folders mapped to drive letters. driveFigures
 * takes a letter, while DiskSize and DiskFree take a number: 1 for A: up to 26 for Z:, and 0 for
 * the drive that holds the working directory. Failure shows as an empty optional from the first
 * and as -1 from the other two.
 */
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include "common/fixture.h"
#include "platform/diskinfo.h"
#include "platform/winpath.h"

namespace {

TEST(DiskInfo, FiguresOfAMappedDrive) {
    TempTree tree;
    ScopedDrives drives({{'C', tree.root()}});
    struct statvfs sv;
    ASSERT_EQ(statvfs(tree.root().c_str(), &sv), 0);
    // f_blocks is counted in units of f_frsize; f_bsize stands in where that is zero.
    const std::int64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;

    const auto f = plat::driveFigures('C');
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->totalBytes, static_cast<std::int64_t>(sv.f_blocks) * unit);
    EXPECT_EQ(f->clusterSize, unit);
    EXPECT_EQ(DiskSize(3), f->totalBytes);
    // Free space moves as other tests write; it stays within the drive.
    const std::int64_t free = DiskFree(3);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, DiskSize(3));
    EXPECT_TRUE(plat::driveFigures('c').has_value());
}

TEST(DiskInfo, CurrentDriveIsDriveZero) {
    TempTree tree, elsewhere;
    ScopedDrives drives({{'D', tree.root()}});
    ASSERT_EQ(chdir(tree.root().c_str()), 0);
    EXPECT_EQ(DiskSize(0), DiskSize(4));
    EXPECT_GT(DiskSize(0), 0);
    ASSERT_EQ(chdir(elsewhere.root().c_str()), 0);  // held by no drive
    EXPECT_EQ(DiskSize(0), -1);
    EXPECT_EQ(DiskFree(0), -1);
}

TEST(DiskInfo, FailuresGiveMinusOne) {
    TempTree tree;
    ScopedDrives drives({{'C', tree.root()}, {'E', tree.path("missing")}});
    struct Row {
        int drive;
        const char* why;
    };
    // E: is mapped but its folder is missing, so a mapping alone yields no figures.
    const Row rows[] = {
        {-1, "below the range"}, {27, "above Z:"}, {1, "A: has no drive"},
        {17, "Q: has no drive"}, {5, "E:'s folder does not exist"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DiskSize(r.drive), -1) << r.why;
        EXPECT_EQ(DiskFree(r.drive), -1) << r.why;
    }
    EXPECT_FALSE(plat::driveFigures('Q').has_value());
    EXPECT_FALSE(plat::driveFigures('1').has_value());
}

}  // namespace
