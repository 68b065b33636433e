// The simple commands against the simulated handheld: path, drives, free space, listings,
// drive and directory changes, delete, date and time, quit; and what it keeps to itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "transfer_rig.h"

namespace {

using namespace link_test;
using namespace ostrxfr;
using Bytes = std::vector<std::uint8_t>;

// Converts a wall-clock time in the machine's own time zone to a time_t. Going through local time
// keeps the listing's date and time checks independent of the zone the tests run in.
std::time_t local_time(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so May 2003 is stored as 103 and 4.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A negative value makes mktime work out itself whether daylight saving applies on that day.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

void set_mtime(const fs::path& p, std::time_t t) {
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    timespec times[2] = {{t, 0}, {t, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A handheld whose drives are the folders A, C and D under a temporary root. C mixes names that
// fit 8.3, one that does not, and two links that lead out of the drive; the tests below depend on
// exactly this content.
struct CommandRig : TransferRig {
    CommandRig() : TransferRig({}, false) {
        const fs::path root = handheld_dir.path();
        fs::create_directories(root / "A");
        fs::create_directories(root / "C" / "SUB");
        fs::create_directories(root / "C" / "alpha");
        fs::create_directories(root / "D");
        write_host_file(root / "C" / "b.txt", Bytes(1234, 'b'));
        write_host_file(root / "C" / "A.DAT", Bytes(7, 'a'));
        write_host_file(root / "C" / "LongFileName.txt", Bytes(5, 'l'));
        write_host_file(root / "secret.txt", bytes_of("outside the drives"));
        // LINK.TXT and OUT sit inside C but point outside it, so a handheld that followed links
        // would expose secret.txt or the whole root.
        fs::create_symlink(root / "secret.txt", root / "C" / "LINK.TXT");
        fs::create_directory_symlink(root, root / "C" / "OUT");
        set_mtime(root / "C" / "A.DAT", local_time(2003, 5, 17, 10, 20));
        peers::olnk::OlnkConfig config;
        config.root = root.string();
        // This is 30 seconds later than the time DateAndTimeSetTheHandheldsClock sets, so a clock
        // that ignored the commands would miss that test's tolerance of 2.
        config.start_local_seconds = 946684800;
        peer = &attach(std::make_unique<peers::olnk::OlnkPeer>(config));
    }
};

std::string path_of(Olink& link) {
    char path[kRemotePathSize];
    EXPECT_EQ(olink_get_path(link, path), 0);
    return path;
}

TEST(Commands, PathDrivesAndFreeSpace) {
    CommandRig rig;
    rig.run([&] {
        rig.open();
        EXPECT_EQ(path_of(rig.link), "C:\\");
        char letters[kDriveLettersSize];
        EXPECT_EQ(olink_list_drives(rig.link, letters), 0);
        EXPECT_STREQ(letters, "ACD");
        // Free space numbers the drives from 0, so 2 is C:, while selecting a drive counts from 1,
        // so 3 is C: and 4 is D:.
        EXPECT_GT(olink_free_space(rig.link, 2), 0);
        EXPECT_EQ(olink_free_space(rig.link, 1), 0);  // B: is not there

        EXPECT_EQ(olink_select_drive(rig.link, 4), 0);
        EXPECT_EQ(path_of(rig.link), "D:\\");
        // The refused change to B: must leave D: current, which the next line checks.
        EXPECT_NE(olink_select_drive(rig.link, 2), 0);
        EXPECT_EQ(path_of(rig.link), "D:\\");
        EXPECT_EQ(olink_select_drive(rig.link, 3), 0);
        EXPECT_EQ(path_of(rig.link), "C:\\");
    });
}

TEST(Commands, ListingShowsDirectoriesFirstAndOnly83Names) {
    CommandRig rig;
    rig.run([&] {
        rig.open();
        // With no room given the call only returns the count; the second call, with room for that
        // many, fills the entries.
        std::int16_t n = olink_dir(rig.link, "*.*", {}, 0);
        ASSERT_EQ(n, 4);
        std::vector<RemoteDirEntry> entries(static_cast<std::size_t>(n));
        ASSERT_EQ(olink_dir(rig.link, "*.*", entries, static_cast<std::uint16_t>(n)), n);
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        // C holds seven entries and four are listed: LongFileName.txt and the two links are left
        // out. Names come in upper case, sorted within the directories and within the files.
        EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "SUB", "A.DAT", "B.TXT"}));
        EXPECT_EQ(entries[0].attributes & kRemoteDirAttribute, kRemoteDirAttribute);
        EXPECT_EQ(entries[2].attributes & kRemoteDirAttribute, 0);
        EXPECT_EQ(entries[2].size, 7u);
        EXPECT_EQ(entries[3].size, 1234u);
        // 17 May 2003, 10:20, packed.
        EXPECT_EQ(entries[2].date, ((2003 - 1980) << 9) | (5 << 5) | 17);
        // The low five bits hold the seconds in steps of two and are shifted away; 10:20 leaves 10
        // * 64 + 20 = 660.
        EXPECT_EQ(entries[2].time >> 5, (10 << 6) | 20);

        // Only b.txt counts; LongFileName.txt and LINK.TXT also end in .txt but stay hidden.
        EXPECT_EQ(olink_dir(rig.link, "*.TXT", {}, 0), 1);
        EXPECT_EQ(olink_dir(rig.link, "*.XYZ", {}, 0), 0);
        // The listing of a folder outside the drive is empty.
        EXPECT_EQ(olink_dir(rig.link, "..\\*.*", {}, 0), 0);
        EXPECT_EQ(olink_dir(rig.link, "OUT\\*.*", {}, 0), 0);
    });
}

TEST(Commands, DirectoryChangesStayInsideTheDrive) {
    CommandRig rig;
    rig.run([&] {
        rig.open();
        EXPECT_EQ(olink_set_path(rig.link, "SUB"), 0);
        EXPECT_EQ(path_of(rig.link), "C:\\SUB");
        EXPECT_EQ(olink_set_path(rig.link, ".."), 0);
        EXPECT_EQ(path_of(rig.link), "C:\\");
        // The dotted paths climb above the root, OUT is a link out of the drive, NOPE does not
        // exist and the last is a file. After each refusal the path must be unchanged.
        for (const char* bad : {"..", "..\\..", "\\..", "OUT", "NOPE", "LongFileName.txt"}) {
            EXPECT_NE(olink_set_path(rig.link, bad), 0) << bad;
            EXPECT_EQ(path_of(rig.link), "C:\\") << bad;
        }
        EXPECT_EQ(olink_set_path(rig.link, "\\alpha"), 0);
        EXPECT_EQ(path_of(rig.link), "C:\\ALPHA");
    });
}

TEST(Commands, DeleteTakesOnlyFilesInsideTheDrive) {
    CommandRig rig;
    const fs::path c = rig.handheld_dir.path() / "C";
    rig.run([&] {
        rig.open();
        EXPECT_EQ(olink_delete(rig.link, "B.TXT"), 0);
        // The same name again fails because the file is gone by now.
        EXPECT_NE(olink_delete(rig.link, "B.TXT"), 0);
        EXPECT_NE(olink_delete(rig.link, "LINK.TXT"), 0);
        EXPECT_NE(olink_delete(rig.link, "..\\secret.txt"), 0);
        EXPECT_NE(olink_delete(rig.link, "SUB"), 0);
        // The link is refused for reading as well as for deleting.
        EXPECT_EQ(olink_receive_file(rig.link, "LINK.TXT"), 1);
    });
    // Checked on the host's own files, under the name as it was created, so the result does not
    // rest on the handheld's answers alone.
    EXPECT_FALSE(fs::exists(c / "b.txt"));
    EXPECT_TRUE(fs::is_symlink(c / "LINK.TXT"));
    EXPECT_EQ(read_host_file(rig.handheld_dir.path() / "secret.txt"), bytes_of("outside the drives"));
    EXPECT_TRUE(fs::is_directory(c / "SUB"));
}

TEST(Commands, DateAndTimeSetTheHandheldsClock) {
    CommandRig rig;
    std::int64_t clock = 0;
    rig.run([&] {
        rig.open();
        // Both commands take their value from the PC's DOS clock. With 30 seconds to go before
        // midnight, the date does not roll over between the two short exchanges.
        ASSERT_EQ(rig.machine.dos().set_date(1999, 12, 31), 0);
        ASSERT_EQ(rig.machine.dos().set_time(23, 59, 30, 0), 0);
        EXPECT_EQ(olink_set_date(rig.link), 0);
        EXPECT_EQ(olink_set_time(rig.link), 0);
        // Read while the link is still running, with the machine's microseconds turned into the
        // milliseconds the peer expects.
        clock = rig.peer->local_seconds(rig.machine.now() / pc::kMicrosPerMs);
    });
    // 1999-12-31 23:59:30 as seconds since 1970, within the second or two the exchange took.
    EXPECT_NEAR(static_cast<double>(clock), 946684770.0, 2.0);
}

TEST(Commands, QuitIsMinusOneAndTheLinkLeaves) {
    CommandRig rig;
    std::int16_t result = 0;
    rig.run([&] {
        rig.open();
        result = olink_quit(rig.link);
    });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(rig.peer->has_quit());
}

TEST(Commands, NoAnswerIsMinusOne) {
    // No peer is attached, so every request runs out of tries. The path call reports this as 5,
    // the other three as -1.
    LinkRig rig;
    rig.run([&] {
        rig.open();
        char path[kRemotePathSize];
        EXPECT_EQ(olink_get_path(rig.link, path), 5);
        EXPECT_EQ(olink_free_space(rig.link, 2), -1);
        EXPECT_EQ(olink_dir(rig.link, "*.*", {}, 0), -1);
        EXPECT_EQ(olink_delete(rig.link, "X"), -1);
        // The keyboard interrupt is unmasked again on the way out.
        EXPECT_EQ(rig.machine.inb(0x21) & 0x02, 0);
    });
}

TEST(Commands, ShortReplyIsABadAttempt) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    // An empty frame where a count belongs, then the count.
    peer.on_frame = [](ScriptedPeer& p, const Bytes&) {
        // The request itself is accepted. The empty frame after it has a correct sum, so only its
        // length can make the PC refuse it.
        p.send({kAck});
        p.send(frame_bytes({}));
    };
    peer.on_other = [](ScriptedPeer& p, std::uint8_t b) {
        // The count travels low byte first: 3 + 0 * 256.
        if (b == kNak) p.send(frame_bytes({3, 0}));
    };
    std::int16_t n = -1;
    rig.run([&] {
        rig.open();
        n = olink_dir(rig.link, "*.*", {}, 0);
    });
    EXPECT_EQ(n, 3);
}

}  // namespace

namespace {

TEST(Commands, SpeedChangeToldToTheHandheldMovesBothEnds) {
    CommandRig rig;
    rig.run([&] {
        rig.open();
        // Index 3 is 9600 baud, and the last argument 1 tells the handheld too, while 0 changes
        // the PC alone. The divisor is 115200 / 9600 = 12.
        EXPECT_EQ(olink_set_speed(rig.link, 3, 1), 0);
        EXPECT_EQ(rig.machine.uart(0)->divisor(), 12);
        EXPECT_EQ(path_of(rig.link), "C:\\");
        // The PC alone back at 38400: the handheld, still at 9600, no longer answers.
        EXPECT_EQ(olink_set_speed(rig.link, 5, 0), 0);
        EXPECT_EQ(olink_probe(rig.link), kOlinkNoAnswer);
        // Moving only the PC back to 9600 restores contact, which shows the handheld had kept its
        // speed.
        EXPECT_EQ(olink_set_speed(rig.link, 3, 0), 0);
        EXPECT_EQ(olink_probe(rig.link), kOlinkOk);
    });
}

}  // namespace
