// The mount's answers on names that cannot be made on the handheld, and the handheld's packed
// times as host times.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>

#include "ostrxfr/mount/handheld_fs.h"

namespace {

using ostrxfr::mount::check_new_name;
using ostrxfr::mount::dos_time_to_host;

TEST(MountNames, NewNamesAreCheckedAs83WithTheErrnoThatSaysWhy) {
    struct Case {
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {"JOB1.TXT", 0},
        {"job1.txt", 0},  // case is folded on the handheld
        {"README", 0},    // no extension
        {"ABCDEFGH.XYZ", 0},
        {"ABCDEFGHI.TXT", -ENAMETOOLONG},
        {"LONGFILENAME", -ENAMETOOLONG},
        {"DATA.LONG", -ENAMETOOLONG},
        {"A.B.C", -EINVAL},              // two dots
        {"A+B.TXT", -EINVAL},            // a character DOS does not take
        {"MY FILE.TXT", -EINVAL},        // a blank
        {".HIDDEN", -EINVAL},            // no base
        {"NAME.", -EINVAL},              // an empty extension
        {"VERYLONGNAME+.TXT", -EINVAL},  // too long, and not only that
    };
    for (const Case& c : cases) EXPECT_EQ(check_new_name(c.name), c.expected) << c.name;
}

TEST(MountNames, PackedDatesAndTimesAreLocalHostTimes) {
    // 3 March 2003, 14:25:10 (seconds in 2-second units).
    const std::uint16_t date = static_cast<std::uint16_t>(((2003 - 1980) << 9) | (3 << 5) | 3);
    const std::uint16_t time = static_cast<std::uint16_t>((14 << 11) | (25 << 5) | 5);
    const std::time_t t = dos_time_to_host(date, time);
    std::tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(local.tm_year, 103);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 3);
    EXPECT_EQ(local.tm_hour, 14);
    EXPECT_EQ(local.tm_min, 25);
    EXPECT_EQ(local.tm_sec, 10);
    // A day or month of 0 (no date at all) is read as the first, not as the day before.
    const std::time_t none = dos_time_to_host(0, 0);
    localtime_r(&none, &local);
    EXPECT_EQ(local.tm_year, 80);
    EXPECT_EQ(local.tm_mon, 0);
    EXPECT_EQ(local.tm_mday, 1);
}

}  // namespace
