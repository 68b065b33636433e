// Where the programs find their data and keep their writable files.
#include "pc/host/data_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace pc::host {
namespace {

namespace fs = std::filesystem;

// Holds borrowed pointers, so a string whose c_str() goes in here must outlive the lookups. The
// map is shared by the tests in this file, and a test that looks something up fills or clears it
// first.
std::map<std::string, const char*> g_env;
// Stands in for getenv: a name absent from the map gives null, while a name mapped to "" gives an
// empty string, so unset and empty variables can be told apart.
const char* fake_env(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second;
}

TEST(DataPaths, SharedDataIsBesideTheExecutablesFolderWhateverTheCurrentFolder) {
    // The last folder of the executable's path gives way to share/quendal: /opt/q/bin loses "bin",
    // and /work/build/quendal loses its own "quendal" before gaining the shared one.
    EXPECT_EQ(shared_data_path("/opt/q/bin", "drive_c"), "/opt/q/share/quendal/drive_c");
    EXPECT_EQ(shared_data_path("/work/build/quendal", "handheld"), "/work/build/share/quendal/handheld");
    // With an empty executable folder the bare name comes back, which resolves against the current
    // folder.
    EXPECT_EQ(shared_data_path("", "drive_c"), "drive_c");
    // This test's own executable sits in the build tree, which has the same shape.
    EXPECT_TRUE(fs::is_directory(shared_data_path("drive_c"))) << shared_data_path("drive_c");
}

TEST(DataPaths, UserFoldersFollowXdgThenHome) {
    // A null xdg or home means the variable is unset; an empty config or data means that no folder
    // could be named.
    struct Case {
        const char* xdg;
        const char* home;
        std::string config, data;
    };
    const Case cases[] = {
        {"/x/base", "/home/u", "/x/base/ostrxfr", "/x/base/ostrxfr"},
        {nullptr, "/home/u", "/home/u/.config/ostrxfr", "/home/u/.local/share/ostrxfr"},
        {"relative/base", "/home/u", "/home/u/.config/ostrxfr",
         "/home/u/.local/share/ostrxfr"},  // not absolute: ignored
        {"", "/home/u", "/home/u/.config/ostrxfr", "/home/u/.local/share/ostrxfr"},
        {nullptr, nullptr, "", ""},
        {nullptr, "", "", ""},
        {nullptr, "home/u", "", ""},
    };
    for (const Case& c : cases) {
        // Without this the second case, which has no XDG value, would still find /x/base from the
        // first.
        g_env.clear();
        // Both XDG variables get the same value, so a usable one gives equal config and data
        // folders, while the fallbacks under HOME differ.
        if (c.xdg) g_env["XDG_CONFIG_HOME"] = g_env["XDG_DATA_HOME"] = c.xdg;
        if (c.home) g_env["HOME"] = c.home;
        const std::string where = std::string(c.xdg ? c.xdg : "-") + " " + (c.home ? c.home : "-");
        EXPECT_EQ(user_config_folder("ostrxfr", fake_env), c.config) << where;
        EXPECT_EQ(user_data_folder("ostrxfr", fake_env), c.data) << where;
    }
}

// Gives each test a fresh folder named after the test, so leftovers of an earlier run or files of
// another test in this fixture cannot sway the result.
class DataPathsOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(BINARY_ROOT) / "pc_host_tmp" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
    }
    void TearDown() override {
        // The error_code overloads report failure here instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(DataPathsOnDisk, ProgramFolderIsTheUsersConfigFolderUnlessTheExecutablesHoldsTheSettings) {
    // Named strings, because g_env keeps just their c_str() pointers; a temporary's pointer would
    // dangle by the time program_folder reads it.
    const std::string xdg = (dir / "config").string(), home = (dir / "home").string();
    g_env = {{"XDG_CONFIG_HOME", xdg.c_str()}};

    // A writable executable folder without the settings file is not used (root may write bin/).
    const ProgramFolder user = program_folder((dir / "bin").string(), "ostrxfr", "OSTRXFR.CFG", fake_env);
    // The path ends in a slash, unlike the result of user_config_folder.
    EXPECT_EQ(user.path, xdg + "/ostrxfr/");
    EXPECT_EQ(user.kind, ProgramFolder::Kind::User);
    EXPECT_TRUE(fs::is_directory(dir / "config" / "ostrxfr"));
    // The mask drops set-id and sticky bits; what remains must be exactly 0700, so a single group
    // or other bit fails.
    EXPECT_EQ(fs::status(dir / "config" / "ostrxfr").permissions() & fs::perms::all, fs::perms::owner_all);

    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next call. XDG_CONFIG_HOME is still set, which shows that the settings file beside the
    // executable wins.
    std::ofstream(dir / "bin" / "OSTRXFR.CFG") << "x";  // a portable copy
    const ProgramFolder own = program_folder((dir / "bin").string(), "ostrxfr", "OSTRXFR.CFG", fake_env);
    EXPECT_EQ(own.path, (dir / "bin").string() + "/");
    EXPECT_EQ(own.kind, ProgramFolder::Kind::Executable);

    g_env = {{"HOME", home.c_str()}};  // the whole way down is made
    EXPECT_EQ(program_folder("", "ostrxfr", "OSTRXFR.CFG", fake_env).path, home + "/.config/ostrxfr/");

    g_env.clear();
    // Neither candidate is usable: "gone" was never created and no variable is set.
    const ProgramFolder none = program_folder((dir / "gone").string(), "ostrxfr", "OSTRXFR.CFG", fake_env);
    EXPECT_EQ(none.kind, ProgramFolder::Kind::None);
    EXPECT_EQ(none.path, "");
    EXPECT_NE(none.why.find("HOME"), std::string::npos) << none.why;

    std::ofstream(dir / "file") << "x";  // HOME names something that cannot hold folders
    const std::string bad_home = (dir / "file").string();
    // A regular file as parent makes creating folders fail even for root, so this case needs no
    // permission check.
    g_env = {{"HOME", bad_home.c_str()}};
    const ProgramFolder blocked = program_folder("", "ostrxfr", "OSTRXFR.CFG", fake_env);
    EXPECT_EQ(blocked.kind, ProgramFolder::Kind::None);
    EXPECT_NE(blocked.why.find(bad_home), std::string::npos) << blocked.why;
}

TEST_F(DataPathsOnDisk, SampleIsCopiedWritableOnceAndAHalfCopyIsNeverTakenForTheCopy) {
    // The parents data/ostrxfr do not exist yet, so seeding has to make them as well.
    const fs::path sample = dir / "sample", target = dir / "data" / "ostrxfr" / "handheld";
    fs::create_directories(sample / "C" / "SURVEY");
    fs::create_directories(sample / "D");
    std::ofstream(sample / "C" / "README.TXT") << "read me";
    std::ofstream(sample / "C" / "SURVEY" / "JOB1.TXT") << "job";
    // Replaces the mode with 0440; a copy that merely kept it would fail the owner_write check
    // below.
    fs::permissions(sample / "C" / "README.TXT", fs::perms::owner_read | fs::perms::group_read);  // as installed
    // 400 days back, so a copy stamped with the current time cannot match by chance.
    const auto dated = fs::last_write_time(sample / "C" / "README.TXT") - std::chrono::hours(24 * 400);
    fs::last_write_time(sample / "C" / "README.TXT", dated);
    fs::create_symlink(sample, dir / "linked");  // the build tree reaches the sample by a link

    std::string error;
    ASSERT_TRUE(seed_from_sample((dir / "linked").string(), target.string(), error)) << error;
    // D is empty in the sample, so this catches a copy that creates folders just for the files in
    // them.
    EXPECT_TRUE(fs::is_directory(target / "D"));
    EXPECT_FALSE(fs::is_symlink(target / "C" / "README.TXT"));
    EXPECT_TRUE((fs::status(target / "C" / "README.TXT").permissions() & fs::perms::owner_write) != fs::perms::none);
    EXPECT_EQ(fs::last_write_time(target / "C" / "README.TXT"), dated) << "the handheld lists the sample's dates";
    std::ifstream job(target / "C" / "SURVEY" / "JOB1.TXT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(job), {}), "job");
    for (const auto& e : fs::directory_iterator(target.parent_path()))
        EXPECT_EQ(e.path().filename(), "handheld") << "no temporary copy is left beside it";

    // Once made, the copy is the user's: a deleted file stays deleted, the sample untouched.
    fs::remove(target / "C" / "README.TXT");
    // An existing target counts as success and is left as it is, even though it now lacks a file
    // the sample has.
    ASSERT_TRUE(seed_from_sample(sample.string(), target.string(), error)) << error;
    EXPECT_FALSE(fs::exists(target / "C" / "README.TXT"));
    EXPECT_TRUE(fs::exists(sample / "C" / "README.TXT"));

    // A copy that cannot be finished leaves nothing that a later run would take for whole.
    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked);
    // Read and execute without write: names inside can be looked up, but nothing can be created.
    fs::permissions(blocked, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path none = blocked / "handheld";
    if (::access(blocked.c_str(), W_OK) != 0) {  // root writes anywhere
        EXPECT_FALSE(seed_from_sample(sample.string(), none.string(), error));
        EXPECT_NE(error.find(blocked.string()), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(none));
    }
    // The destination is writable again, so the next failure can come from the source alone.
    fs::permissions(blocked, fs::perms::owner_all);
    const fs::path unreadable = sample / "C" / "SURVEY" / "JOB1.TXT";
    // The folder can still be listed but this file cannot be opened, so the copy fails while
    // reading the sample. Checking that the whole of "blocked" is empty also catches a temporary
    // copy under another name.
    fs::permissions(unreadable, fs::perms::none);
    if (::access(unreadable.c_str(), R_OK) != 0) {
        EXPECT_FALSE(seed_from_sample(sample.string(), none.string(), error));
        EXPECT_FALSE(fs::exists(none));
        EXPECT_TRUE(fs::is_empty(blocked)) << "the half copy is removed";
    }
    fs::permissions(unreadable, fs::perms::owner_read);

    // A missing sample is an error that names its path, not an empty copy.
    EXPECT_FALSE(seed_from_sample((dir / "nosample").string(), (dir / "other").string(), error));
    EXPECT_NE(error.find("nosample"), std::string::npos) << error;
}

}  // namespace
}  // namespace pc::host
