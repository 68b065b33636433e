// DOS services on a temporary folder: files, search, drives, directories, memory, clock.
#include "pc/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pc/host/posix_files.h"

namespace {

namespace fs = std::filesystem;

// Views the characters in place without a copy, so the string must outlive the span. The tests
// pass literals, which live as long as the program.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Reads through the host's own streams, not through Dos, so a check on the result is independent
// of the code under test. A missing file gives the same empty string as an empty one; where that
// matters the tests ask fs::exists as well.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes through the host and replaces what was there. The stream's destructor flushes and closes
// the file, so the text is on disk on return. The parent folder must exist already.
void put(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Gives each test a fresh tree on the host with `root_` mapped as drive C. `secret.txt` lies in
// `base_`, one level above the drive, so tests can tell whether a path got out. The names on disk
// are in mixed case, which lets a request in capitals show that matching ignores case.
class DosFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes that run at the same time out of
        // each other's folders.
        base_ = fs::temp_directory_path() / ("pc_dos_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left; a stale file would change
        // the exact lists the search tests expect.
        fs::remove_all(base_);
        root_ = base_ / "drive_c";
        fs::create_directories(root_ / "Data" / "Sub");
        fs::create_directories(root_ / "Empty");
        put(root_ / "vidav.lan", "language");
        put(root_ / "Data" / "Pos.dat", "12345");
        put(root_ / "Data" / "abc.txt", "abc");
        put(root_ / "Data" / "README", "r");
        put(root_ / "Data" / ".hidden", "h");
        put(base_ / "secret.txt", "outside");
        // Without a file service even a mapped drive finds nothing, as DosWithoutHostFiles checks
        // below.
        dos_.use_files(std::make_shared<pc::host::PosixFiles>());
        dos_.map_drive('C', root_.string());
    }
    void TearDown() override {
        std::error_code ec;
        // Undoes the read-only test's change. Other tests rename or remove this file, so the error
        // goes into `ec` instead of being thrown.
        fs::permissions(root_ / "Data" / "abc.txt", fs::perms::owner_all, ec);
        fs::remove_all(base_, ec);
    }

    // Runs one search to its end, with `state` carrying the position from find_first to each
    // find_next. Any nonzero result stops the loop, so an empty list may mean no match or an
    // error; tests that need the code call find_first themselves. `data` is appended to, not
    // cleared.
    std::vector<std::string> find_all(std::string_view pattern, std::uint8_t attrs,
                                      std::vector<pc::FindData>* data = nullptr) {
        std::vector<std::string> names;
        pc::FindState state;
        pc::FindData f;
        for (int r = dos_.find_first(pattern, attrs, state, f); r == 0; r = dos_.find_next(state, f)) {
            names.push_back(f.name);
            if (data) data->push_back(f);
        }
        return names;
    }

    // Puts a failed open into the returned text, so a mismatch in the caller's EXPECT_EQ prints
    // the error code.
    std::string read_all(std::string_view path) {
        const int h = dos_.open(path, pc::OpenMode::Read);
        if (h < 0) return "error " + std::to_string(h);
        std::string out;
        // Kept smaller than the test files so that one read is not enough: "12345" arrives as 3
        // bytes, then 2, then 0, which ends the loop.
        std::uint8_t buf[3];
        for (int n; (n = dos_.read(h, buf)) > 0;) out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
        EXPECT_EQ(dos_.close(h), 0);
        return out;
    }

    fs::path base_, root_;
    // Must stay declared before `dos_`, which is constructed from it: members are initialised in
    // declaration order and destroyed in reverse.
    pc::VirtualClock clock_;
    pc::Dos dos_{clock_};
};

TEST_F(DosFixture, NamesMatchWithoutRegardToCaseComponentByComponent) {
    EXPECT_EQ(read_all("C:\\VIDAV.LAN"), "language");
    EXPECT_EQ(read_all("c:\\data\\POS.DAT"), "12345");
    EXPECT_EQ(read_all("C:/DATA/pos.dat"), "12345");
    EXPECT_EQ(read_all("DATA\\POS.DAT"), "12345");  // current drive C, root directory
    EXPECT_EQ(dos_.host_path("C:\\DATA\\SUB"), (root_ / "Data" / "Sub").string());
    // The error tells which part is missing: the last component gives file not found, while a
    // missing folder or an unmapped drive gives path not found. A folder that exists but is opened
    // as a file is access denied.
    EXPECT_EQ(dos_.open("C:\\NOPE.TXT", pc::OpenMode::Read), -pc::kDosFileNotFound);
    EXPECT_EQ(dos_.open("C:\\NODIR\\X.TXT", pc::OpenMode::Read), -pc::kDosPathNotFound);
    EXPECT_EQ(dos_.open("D:\\X.TXT", pc::OpenMode::Read), -pc::kDosPathNotFound);
    EXPECT_EQ(dos_.open("C:\\DATA", pc::OpenMode::Read), -pc::kDosAccessDenied);
}

TEST_F(DosFixture, CreateWriteSeekSizeAndKeepTheGivenName) {
    const int h = dos_.create("C:\\DATA\\New.Txt");
    // DOS keeps handles 0 to 4 for the standard devices, so the first file handle is 5 or above.
    ASSERT_GE(h, 5);
    EXPECT_TRUE(fs::exists(root_ / "Data" / "New.Txt"));
    EXPECT_EQ(dos_.write(h, bytes("hello world")), 11);
    EXPECT_EQ(dos_.file_size(h), 11);
    EXPECT_EQ(dos_.seek(h, 5, pc::SeekFrom::Start), 5);
    // A write of no bytes sets the file's length to the current position. After the seek to 5,
    // "hello world" is cut to "hello".
    EXPECT_EQ(dos_.write(h, {}), 0);  // truncates here
    EXPECT_EQ(dos_.file_size(h), 5);
    // Two back from the new end, 5 - 2 = 3, so the read below gets only 2 bytes although its
    // buffer holds 8.
    EXPECT_EQ(dos_.seek(h, -2, pc::SeekFrom::End), 3);
    std::uint8_t buf[8];
    EXPECT_EQ(dos_.read(h, buf), 2);
    EXPECT_EQ(dos_.close(h), 0);
    // A closed handle is dead at once: a second close and a read both report a bad handle.
    EXPECT_EQ(dos_.close(h), -pc::kDosBadHandle);
    EXPECT_EQ(dos_.read(h, buf), -pc::kDosBadHandle);
    EXPECT_EQ(slurp(root_ / "Data" / "New.Txt"), "hello");

    // Creating an existing file under another case truncates that file; no second file.
    const int again = dos_.create("C:\\data\\NEW.TXT");
    ASSERT_GE(again, 5);
    EXPECT_EQ(dos_.close(again), 0);
    EXPECT_EQ(slurp(root_ / "Data" / "New.Txt"), "");
    // Tells the two spellings apart only on a host file system that is itself case-sensitive.
    EXPECT_FALSE(fs::exists(root_ / "Data" / "NEW.TXT"));
    // A wildcard is not allowed in a name to be created.
    EXPECT_LT(dos_.create("C:\\DATA\\A*.TXT"), 0);
}

TEST_F(DosFixture, OpenModesAreEnforced) {
    const int r = dos_.open("C:\\VIDAV.LAN", pc::OpenMode::Read);
    ASSERT_GE(r, 5);
    EXPECT_EQ(dos_.write(r, bytes("x")), -pc::kDosAccessDenied);
    // Opens the same file a second time while `r` is still open; each handle has its own number
    // and its own mode.
    const int w = dos_.open("C:\\VIDAV.LAN", pc::OpenMode::Write);
    ASSERT_GE(w, 5);
    EXPECT_NE(w, r);
    std::uint8_t buf[4];
    EXPECT_EQ(dos_.read(w, buf), -pc::kDosAccessDenied);
    // Opening for writing does not truncate, so four bytes over "language" leave "LANGuage".
    EXPECT_EQ(dos_.write(w, bytes("LANG")), 4);
    EXPECT_EQ(dos_.close(w), 0);
    EXPECT_EQ(dos_.close(r), 0);
    EXPECT_EQ(slurp(root_ / "vidav.lan"), "LANGuage");
}

TEST_F(DosFixture, TooManyOpenFiles) {
    std::vector<int> handles;
    // Declared outside the loop because the value that ends it, the error code, is checked
    // afterwards. The bound of 1000 only stops a run in which no limit is ever met; `h` is then a
    // valid handle and the check fails.
    int h;
    while ((h = dos_.open("C:\\VIDAV.LAN", pc::OpenMode::Read)) >= 0 && handles.size() < 1000) handles.push_back(h);
    EXPECT_EQ(h, -pc::kDosTooManyFiles);
    // A lower bound, not the exact limit, so the limit can grow without a change here.
    EXPECT_GE(handles.size(), 15u);
    for (int x : handles) EXPECT_EQ(dos_.close(x), 0);
}

TEST_F(DosFixture, RemoveAndRename) {
    // The source is found without regard to case (`abc.txt` on disk), while the new name is stored
    // exactly as given.
    EXPECT_EQ(dos_.rename("C:\\DATA\\ABC.TXT", "C:\\DATA\\Xyz.TXT"), 0);
    EXPECT_TRUE(fs::exists(root_ / "Data" / "Xyz.TXT"));
    EXPECT_EQ(dos_.rename("C:\\DATA\\XYZ.TXT", "C:\\DATA\\POS.DAT"), -pc::kDosAccessDenied);  // exists
    // The target matches the source itself when case is ignored. It must not count as an existing
    // file, or a change of case would be refused like the rename above.
    EXPECT_EQ(dos_.rename("C:\\DATA\\xyz.txt", "C:\\DATA\\XYZ.TXT"), 0);                      // a change of case
    EXPECT_TRUE(fs::exists(root_ / "Data" / "XYZ.TXT"));
    EXPECT_FALSE(fs::exists(root_ / "Data" / "Xyz.TXT"));
    EXPECT_EQ(dos_.rename("C:\\MISSING", "C:\\OTHER"), -pc::kDosFileNotFound);
    EXPECT_EQ(dos_.remove("C:\\DATA\\XYZ.TXT"), 0);
    EXPECT_FALSE(fs::exists(root_ / "Data" / "XYZ.TXT"));
    EXPECT_EQ(dos_.remove("C:\\DATA\\XYZ.TXT"), -pc::kDosFileNotFound);
    // remove takes files only; a folder is refused.
    EXPECT_EQ(dos_.remove("C:\\DATA"), -pc::kDosAccessDenied);
}

TEST_F(DosFixture, ExclusiveCreateAndReplaceNeverFollowASymlink) {
    // Both links point outside the drive, one to a file that exists and one to a name that does
    // not. The second matters because a plain create through it would make a file out there.
    fs::create_symlink(base_ / "secret.txt", root_ / "Data" / "LINK.TXT");
    fs::create_symlink(base_ / "nowhere.txt", root_ / "Data" / "DANGLING.TXT");
    // Unlike create, create_new must fail on a name that is taken in any way, be it by a file, a
    // link or a folder.
    for (const char* taken : {"C:\\DATA\\ABC.TXT", "C:\\DATA\\LINK.TXT", "C:\\DATA\\DANGLING.TXT", "C:\\DATA\\SUB"})
        EXPECT_LT(dos_.create_new(taken), 0) << taken;  // exists, or leaves the drive
    EXPECT_FALSE(fs::exists(base_ / "nowhere.txt"));

    const int h = dos_.create_new("C:\\DATA\\NEW.TMP");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_.write(h, bytes("new")), 3);
    EXPECT_EQ(dos_.close(h), 0);
    // Over a plain file (in one step) or nothing; never over a symlink or a directory.
    EXPECT_EQ(dos_.replace("C:\\DATA\\NEW.TMP", "C:\\DATA\\LINK.TXT"), -pc::kDosAccessDenied);
    EXPECT_EQ(dos_.replace("C:\\DATA\\NEW.TMP", "C:\\DATA\\SUB"), -pc::kDosAccessDenied);
    EXPECT_EQ(slurp(base_ / "secret.txt"), "outside");
    // The target is found as `abc.txt` and keeps that spelling on disk; the source name is gone
    // afterwards.
    EXPECT_EQ(dos_.replace("C:\\DATA\\NEW.TMP", "C:\\DATA\\ABC.TXT"), 0);
    EXPECT_EQ(slurp(root_ / "Data" / "abc.txt"), "new");
    EXPECT_FALSE(fs::exists(root_ / "Data" / "NEW.TMP"));
}

TEST_F(DosFixture, FindFirstNextWithAttributes) {
    // The expected order is by byte value, so capitals come before small letters and a leading dot
    // before both. Attribute 0 leaves out folders and hidden files. An attribute bit adds entries
    // to the plain files and does not select only that kind, as the next two searches show.
    EXPECT_EQ(find_all("C:\\DATA\\*.*", 0), (std::vector<std::string>{"Pos.dat", "README", "abc.txt"}));
    EXPECT_EQ(find_all("C:\\DATA\\*.*", pc::kAttrDirectory),
              (std::vector<std::string>{"Pos.dat", "README", "Sub", "abc.txt"}));
    EXPECT_EQ(find_all("C:\\DATA\\*.*", pc::kAttrHidden),
              (std::vector<std::string>{".hidden", "Pos.dat", "README", "abc.txt"}));
    EXPECT_EQ(find_all("C:\\DATA\\*.DAT", 0), (std::vector<std::string>{"Pos.dat"}));
    EXPECT_EQ(find_all("c:\\data\\a?c.TXT", 0), (std::vector<std::string>{"abc.txt"}));
    // A pattern without a dot matches only names without an extension, so `*` finds README alone
    // where `*.*` finds everything.
    EXPECT_EQ(find_all("C:\\DATA\\*", 0), (std::vector<std::string>{"README"}));
    EXPECT_TRUE(find_all("C:\\DATA\\*.*", pc::kAttrVolume).empty());
    EXPECT_EQ(find_all("*.LAN", 0), (std::vector<std::string>{"vidav.lan"}));  // current directory

    std::vector<pc::FindData> data;
    find_all("C:\\DATA\\*.*", pc::kAttrDirectory, &data);
    ASSERT_EQ(data.size(), 4u);
    // Follows the order checked above: entry 0 is `Pos.dat` with 5 bytes, entry 2 is the folder
    // `Sub`.
    EXPECT_EQ(data[0].size, 5u);
    EXPECT_EQ(data[0].attributes & pc::kAttrDirectory, 0);
    EXPECT_EQ(data[2].attributes & pc::kAttrDirectory, pc::kAttrDirectory);
    // Packed date and time of the host's modification time.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // The packed year counts from 1980 in the bits from 9 up, the month sits in bits 5 to 8.
    // tm_year counts from 1900, hence minus 80: 2025 is 125 there and 45 here. tm_mon starts at 0,
    // hence plus 1. SetUp has just written the file, so today's date applies.
    EXPECT_EQ(data[0].date >> 9, tm.tm_year - 80);
    EXPECT_EQ((data[0].date >> 5) & 15, tm.tm_mon + 1);

    pc::FindState state;
    pc::FindData f;
    // A first search that matches nothing returns the same code as a search that has run out; only
    // a missing folder gives another one.
    EXPECT_EQ(dos_.find_first("C:\\DATA\\*.XYZ", 0, state, f), -pc::kDosNoMoreFiles);
    EXPECT_EQ(dos_.find_first("C:\\NODIR\\*.*", 0, state, f), -pc::kDosPathNotFound);
    EXPECT_EQ(dos_.find_first("C:\\DATA\\*.DAT", 0, state, f), 0);
    EXPECT_EQ(dos_.find_next(state, f), -pc::kDosNoMoreFiles);
}

TEST_F(DosFixture, SetFileTimeTakesAPackedDateAndTimeAndRefusesOnesNoCalendarHolds) {
    // Read mode is enough to set the time.
    const int h = dos_.open("C:\\DATA\\POS.DAT", pc::OpenMode::Read);
    ASSERT_GE(h, 0);
    // Year since 1980, month and day: 23 * 512 + 5 * 32 + 6 = 11942.
    const std::uint16_t date = static_cast<std::uint16_t>((23 << 9) | (5 << 5) | 6);  // 2003-05-06
    // Seconds are stored in steps of two, so the 5 stands for 10 seconds: 7 * 2048 + 8 * 32 + 5 =
    // 14597.
    const std::uint16_t time = static_cast<std::uint16_t>((7 << 11) | (8 << 5) | 5);  // 07:08:10
    EXPECT_EQ(dos_.set_file_time(h, date, time), 0);
    for (const auto& [bad_date, bad_time] : {std::pair<int, int>{(23 << 9) | (0 << 5) | 6, 0},  // month 0
                                             {(23 << 9) | (13 << 5) | 6, 0},                    // month 13
                                             {(23 << 9) | (5 << 5) | 0, 0},                     // day 0
                                             {date, (24 << 11)},                                // hour 24
                                             {date, (7 << 11) | (60 << 5)},                     // minute 60
                                             {date, (7 << 11) | 30}})                           // 60 seconds
        EXPECT_EQ(dos_.set_file_time(h, static_cast<std::uint16_t>(bad_date), static_cast<std::uint16_t>(bad_time)),
                  -pc::kDosInvalidFunction)
            << bad_date << " " << bad_time;
    EXPECT_EQ(dos_.close(h), 0);
    EXPECT_EQ(dos_.set_file_time(h, date, time), -pc::kDosBadHandle);
    std::vector<pc::FindData> data;
    // Reads the stamp back after the close. It is still the first one, so closing did not renew it
    // and the refused values left no trace.
    find_all("C:\\DATA\\POS.DAT", 0, &data);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].date, date);
    EXPECT_EQ(data[0].time, time);
}

TEST_F(DosFixture, ReadOnlyFilesShowTheirAttributeAndResistChange) {
    fs::permissions(root_ / "Data" / "abc.txt", fs::perms::owner_read);
    std::vector<pc::FindData> data;
    find_all("C:\\DATA\\ABC.TXT", 0, &data);
    ASSERT_EQ(data.size(), 1u);
    // Compared for equality, so no other attribute bit may be set on the file.
    EXPECT_EQ(data[0].attributes, pc::kAttrReadOnly);
    EXPECT_EQ(dos_.create("C:\\DATA\\ABC.TXT"), -pc::kDosAccessDenied);
    // POSIX lets a read-only file be deleted when its folder is writable, so this refusal has to
    // come from the DOS side and not from the host.
    EXPECT_EQ(dos_.remove("C:\\DATA\\ABC.TXT"), -pc::kDosAccessDenied);
}

TEST_F(DosFixture, CurrentDriveAndDirectory) {
    // Drives count from 0 for A, so C is 2 and D is 3; -1 in the calls below means the current
    // drive.
    EXPECT_EQ(dos_.current_drive(), 2);
    EXPECT_EQ(dos_.current_directory(2), "");
    EXPECT_EQ(dos_.change_directory("data"), 0);
    // Reports the folder as it is spelled on disk, not as it was typed.
    EXPECT_EQ(dos_.current_directory(2), "Data");
    EXPECT_EQ(read_all("POS.DAT"), "12345");
    EXPECT_EQ(dos_.change_directory("SUB"), 0);
    EXPECT_EQ(dos_.current_directory(-1), "Data\\Sub");
    EXPECT_EQ(dos_.change_directory("..\\..\\EMPTY"), 0);
    EXPECT_EQ(dos_.current_directory(2), "Empty");
    EXPECT_EQ(dos_.change_directory("\\"), 0);
    EXPECT_EQ(dos_.current_directory(2), "");
    EXPECT_EQ(dos_.change_directory("C:\\NOWHERE"), -pc::kDosPathNotFound);
    EXPECT_EQ(dos_.change_directory("C:\\VIDAV.LAN"), -pc::kDosPathNotFound);

    // D is not mapped yet, so the switch fails and the current drive stays C. The same call
    // succeeds after map_drive below.
    EXPECT_EQ(dos_.set_current_drive(3), -pc::kDosInvalidDrive);
    EXPECT_EQ(dos_.current_drive(), 2);
    fs::create_directories(base_ / "drive_d");
    put(base_ / "drive_d" / "d.txt", "dee");
    dos_.map_drive('d', (base_ / "drive_d").string());
    // Success returns a number above 3, not 0 as change_directory does.
    EXPECT_GT(dos_.set_current_drive(3), 3);
    EXPECT_EQ(read_all("D.TXT"), "dee");
    // With a drive but no backslash the path starts at that drive's own current directory, which
    // for C is the root again since the change to `\` above.
    EXPECT_EQ(read_all("C:VIDAV.LAN"), "language");
    EXPECT_TRUE(dos_.free_space(2).has_value());
    EXPECT_TRUE(dos_.free_space(-1).has_value());
    EXPECT_FALSE(dos_.free_space(7).has_value());
    // A rename cannot move a file between drives.
    EXPECT_EQ(dos_.rename("D:\\D.TXT", "C:\\D.TXT"), -pc::kDosNotSameDevice);
}

TEST_F(DosFixture, NothingResolvesOutsideTheDrive) {
    // ".." above the root stays at the root.
    EXPECT_EQ(dos_.open("C:\\..\\SECRET.TXT", pc::OpenMode::Read), -pc::kDosFileNotFound);
    // Both ".." stop at the root, so the name is looked up in `root_`, where no such file exists:
    // the answer is file not found, not access denied.
    EXPECT_EQ(dos_.open("..\\..\\secret.txt", pc::OpenMode::Read), -pc::kDosFileNotFound);
    EXPECT_EQ(read_all("C:\\..\\..\\VIDAV.LAN"), "language");
    EXPECT_EQ(dos_.change_directory("..\\.."), 0);
    EXPECT_EQ(dos_.current_directory(2), "");
    // Resolves to the drive's root in the same way and makes a new file there, beside nothing it
    // could overwrite.
    const int h = dos_.create("C:\\..\\SECRET.TXT");
    ASSERT_GE(h, 5);
    dos_.close(h);
    EXPECT_EQ(slurp(base_ / "secret.txt"), "outside");
    EXPECT_TRUE(fs::exists(root_ / "SECRET.TXT"));

    // Symlinks that leave the folder are refused; one that stays inside works.
    fs::create_symlink(base_ / "secret.txt", root_ / "link.txt");
    // Leads to the drive's parent folder, so that a link in the middle of a path is tried as well
    // as one at its end.
    fs::create_directory_symlink(base_, root_ / "up");
    fs::create_symlink(base_ / "nothing_yet.txt", root_ / "dangling.txt");
    fs::create_symlink(root_ / "Data" / "Pos.dat", root_ / "inside.dat");
    EXPECT_EQ(dos_.open("C:\\LINK.TXT", pc::OpenMode::Read), -pc::kDosAccessDenied);
    EXPECT_EQ(dos_.open("C:\\UP\\SECRET.TXT", pc::OpenMode::Read), -pc::kDosAccessDenied);
    EXPECT_EQ(dos_.change_directory("C:\\UP"), -pc::kDosAccessDenied);
    EXPECT_LT(dos_.create("C:\\DANGLING.TXT"), 0);
    EXPECT_FALSE(fs::exists(base_ / "nothing_yet.txt"));
    EXPECT_LT(dos_.create("C:\\LINK.TXT"), 0);
    EXPECT_LT(dos_.remove("C:\\UP\\SECRET.TXT"), 0);
    // Not even the link itself can be renamed when its target lies outside.
    EXPECT_LT(dos_.rename("C:\\LINK.TXT", "C:\\L2.TXT"), 0);
    EXPECT_EQ(slurp(base_ / "secret.txt"), "outside");
    EXPECT_EQ(read_all("C:\\INSIDE.DAT"), "12345");
    // The search applies the same rule as open: links that leave the drive are not listed, the one
    // that stays inside is.
    const auto names = find_all("C:\\*.*", pc::kAttrDirectory);
    EXPECT_EQ(std::count(names.begin(), names.end(), "link.txt"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "up"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "inside.dat"), 1);
}

TEST(DosNative, HostPathsRelativeToTheCurrentDirectory) {
    const fs::path dir = fs::temp_directory_path() / ("pc_dos_native_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    put(dir / "sub" / "f.txt", "native");
    const fs::path old = fs::current_path();
    // The process directory is changed only while the Dos is set up. set_native must come before
    // the change back, since the relative paths below are expected to start at `dir`.
    fs::current_path(dir);
    pc::VirtualClock clock;
    pc::Dos dos(clock);
    dos.use_files(std::make_shared<pc::host::PosixFiles>());
    dos.set_native(true);
    fs::current_path(old);  // the Dos keeps its own current directory

    const int h = dos.open("sub\\F.TXT", pc::OpenMode::Read);
    ASSERT_GE(h, 5);
    dos.close(h);
    // The expected path is canonical because the temporary folder may itself be reached through a
    // symlink.
    EXPECT_EQ(dos.host_path("sub/f.txt"), (fs::canonical(dir) / "sub" / "f.txt").string());
    EXPECT_EQ(dos.current_drive(), 2);
    // In DOS form the host path loses its leading slash and gets backslashes: `/tmp/x` becomes
    // `tmp\x`, with the host's root as the root of C.
    std::string cwd = fs::canonical(dir).string().substr(1);
    std::replace(cwd.begin(), cwd.end(), '/', '\\');
    EXPECT_EQ(dos.current_directory(2), cwd);
    // The working directory as DOS reports it opens the same file.
    EXPECT_GE(dos.open("C:\\" + cwd + "\\SUB\\F.TXT", pc::OpenMode::Read), 5);
    EXPECT_EQ(dos.change_directory("sub"), 0);
    pc::FindState state;
    pc::FindData f;
    EXPECT_EQ(dos.find_first("*.TXT", 0, state, f), 0);
    EXPECT_EQ(f.name, "f.txt");
    EXPECT_EQ(dos.find_first("..\\sub\\*.*", 0, state, f), 0);
    EXPECT_TRUE(dos.free_space(2).has_value());
    fs::remove_all(dir);
}

TEST(DosWithoutHostFiles, EveryPathIsMissingAndNothingIsMade) {
    const fs::path dir = fs::temp_directory_path() / ("pc_dos_nofiles_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    put(dir / "A.TXT", "there");
    pc::VirtualClock clock;
    pc::Dos dos(clock);
    dos.map_drive('C', dir.string());
    // `A.TXT` is there on the host and its drive is mapped, yet no use_files call was made, so the
    // whole path counts as missing.
    EXPECT_EQ(dos.open("C:\\A.TXT", pc::OpenMode::Read), -pc::kDosPathNotFound);
    EXPECT_LT(dos.create("C:\\B.TXT"), 0);
    pc::FindState state;
    pc::FindData f;
    EXPECT_LT(dos.find_first("C:\\*.*", 0, state, f), 0);
    EXPECT_FALSE(dos.free_space(2).has_value());
    EXPECT_FALSE(fs::exists(dir / "B.TXT"));
    fs::remove_all(dir);
}

TEST(DosMemory, LimitMakesAllocationFailAndReleaseGivesItBack) {
    pc::VirtualClock clock;
    pc::Dos dos(clock);
    dos.set_memory_limit(4096);
    auto a = dos.allocate(3000);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->size(), 3000u);
    // The last byte of the block is checked for zero: a block is handed out cleared.
    EXPECT_EQ(a->bytes()[2999], 0);
    EXPECT_EQ(dos.memory_in_use(), 3000u);
    EXPECT_FALSE(dos.allocate(2000).has_value());
    // Exactly what is left, 4096 - 3000 = 1096. The limit itself can be reached; one byte more
    // fails.
    auto b = dos.allocate(1096);
    ASSERT_TRUE(b.has_value());
    EXPECT_FALSE(dos.allocate(1).has_value());
    // Ownership passes to `moved`, so destroying the emptied block in `b` must give nothing back;
    // the use stays at 4096 and the memory is not released twice.
    pc::MemoryBlock moved = std::move(*b);
    b.reset();
    EXPECT_EQ(dos.memory_in_use(), 4096u);
    a.reset();
    EXPECT_EQ(dos.memory_in_use(), 1096u);
    // 1096 + 3000 fits exactly. The block is a temporary and is given back at the end of the
    // statement.
    EXPECT_TRUE(dos.allocate(3000).has_value());
    // The largest size there is: added to the 1096 in use it would wrap round to 1095 and seem to
    // fit, so the limit check must not be fooled by overflow.
    EXPECT_FALSE(dos.allocate(static_cast<std::size_t>(-1)).has_value());
    dos.set_memory_limit(std::nullopt);
    EXPECT_TRUE(dos.allocate(100000).has_value());
}

TEST(DosEnvironment, KeptPerRunNotInTheProcess) {
    pc::VirtualClock clock;
    pc::Dos dos(clock);
    dos.setenv("TZ", "KVR0");
    EXPECT_EQ(dos.getenv("TZ"), "KVR0");
    EXPECT_EQ(dos.getenv("tz"), "KVR0");
    // A precondition: if the process already had this variable, the same check after the setenv
    // would prove nothing.
    EXPECT_EQ(::getenv("PC_DOS_TEST_UNSET"), nullptr);
    dos.setenv("PC_DOS_TEST_UNSET", "1");
    EXPECT_EQ(::getenv("PC_DOS_TEST_UNSET"), nullptr);
    // Shares the clock with `dos` but not its variables.
    pc::Dos other(clock);
    EXPECT_EQ(other.getenv("TZ"), "");
    dos.setenv("TZ", "");
    EXPECT_EQ(dos.getenv("TZ"), "");
    EXPECT_EQ(dos.version(), (std::pair<int, int>{6, 22}));
}

TEST(DosClock, StartTimeAdvancesWithTheMachineClock) {
    pc::VirtualClock clock;
    pc::Dos dos(clock);
    // Seconds since 1970 taken as local time, with no time zone applied: the hour read back is the
    // 3 added here.
    dos.set_start_time(1735689600 + 3 * 3600 + 4 * 60 + 5);  // 2025-01-01 03:04:05, a Wednesday
    pc::DosDate d = dos.get_date();
    EXPECT_EQ(d.year, 2025);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(d.weekday, 3);
    // advance_to takes a point in time, not a step. From 0 to 2.25 s moves 03:04:05.00 to
    // 03:04:07.25, hence second 7 and 25 hundredths.
    clock.advance_to(2 * pc::kMicrosPerSecond + 250 * pc::kMicrosPerMs);
    pc::DosTime t = dos.get_time();
    EXPECT_EQ(t.hour, 3);
    EXPECT_EQ(t.minute, 4);
    EXPECT_EQ(t.second, 7);
    EXPECT_EQ(t.hundredths, 25);
    clock.advance_to(clock.now() + 86400 * pc::kMicrosPerSecond);
    EXPECT_EQ(dos.get_date().day, 2);
}

TEST(DosClock, SetDateAndTimeChangeOnlyThisRunsClock) {
    pc::VirtualClock clock;
    pc::Dos dos(clock);
    dos.set_start_time(1735689600);
    EXPECT_EQ(dos.set_date(2024, 2, 29), 0);
    EXPECT_EQ(dos.set_time(23, 59, 58, 50), 0);
    // The virtual clock stands still between the calls, so the time set reads back to the
    // hundredth.
    pc::DosDate d = dos.get_date();
    pc::DosTime t = dos.get_time();
    EXPECT_EQ((std::array<int, 4>{d.year, d.month, d.day, d.weekday}), (std::array<int, 4>{2024, 2, 29, 4}));
    EXPECT_EQ((std::array<int, 4>{t.hour, t.minute, t.second, t.hundredths}), (std::array<int, 4>{23, 59, 58, 50}));
    // Two seconds after 23:59:58.50 it is 00:00:00.50 on the next day, and 29 February rolls over
    // to 1 March.
    clock.advance_to(2 * pc::kMicrosPerSecond);  // the set time runs on
    EXPECT_EQ(dos.get_date().month, 3);
    EXPECT_EQ(dos.get_date().day, 1);
    EXPECT_EQ(dos.get_time().second, 0);
    // Setting the date keeps the time of day and the reverse.
    EXPECT_EQ(dos.set_date(2001, 12, 31), 0);
    EXPECT_EQ(dos.get_time().hour, 0);
    EXPECT_EQ(dos.get_date().year, 2001);
    // Invalid values are refused and change nothing.
    const std::int64_t before = dos.local_seconds();
    // 2023 is not a leap year; the next date falls before 1980, where the DOS calendar starts.
    EXPECT_EQ(dos.set_date(2023, 2, 29), -1);
    EXPECT_EQ(dos.set_date(1979, 12, 31), -1);
    EXPECT_EQ(dos.set_date(2024, 13, 1), -1);
    EXPECT_EQ(dos.set_time(24, 0, 0, 0), -1);
    EXPECT_EQ(dos.set_time(1, 60, 0, 0), -1);
    EXPECT_EQ(dos.set_time(1, 0, 0, 100), -1);
    EXPECT_EQ(dos.local_seconds(), before);
    dos.set_local_seconds(1000000000);  // 2001-09-09 01:46:40
    EXPECT_EQ(dos.local_seconds(), 1000000000);
    EXPECT_EQ(dos.get_time().minute, 46);
    // Another machine's clock is not affected.
    pc::Dos other(clock);
    // Uses the same virtual clock, now at 2 seconds, but has its own start time, so the dates set
    // in `dos` do not show here.
    other.set_start_time(1735689600);
    EXPECT_EQ(other.get_date().year, 2025);
}

TEST(DosClock, HostTimePlusOffsetLeavesTheHostClockAlone) {
    pc::VirtualClock clock;
    pc::Dos dos(clock);
    const std::time_t host = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&host, &tm);
    // tm_gmtoff is the zone's offset in seconds east of UTC. Added to the host time it gives the
    // local count that local_seconds returns, for example 7200 more at UTC+2.
    const std::int64_t local = static_cast<std::int64_t>(host) + tm.tm_gmtoff;
    // With no start time set, Dos follows the host clock. The two seconds allow for the time that
    // passes between the two readings.
    EXPECT_LE(std::llabs(dos.local_seconds() - local), 2);
    EXPECT_EQ(dos.set_date(1999, 6, 15), 0);
    EXPECT_EQ(dos.get_date().year, 1999);
    EXPECT_LE(std::llabs(static_cast<std::int64_t>(std::time(nullptr)) - host), 2);  // host clock untouched
    // Drops the shift that set_date introduced, so the date is the host's again.
    dos.use_host_time();
    EXPECT_LE(std::llabs(dos.local_seconds() - local), 2);
}

}  // namespace
