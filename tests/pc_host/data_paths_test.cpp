// Where the programs find their data and keep their writable files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "pc/host/data_paths.h"

namespace pc::host {
namespace {

namespace fs = std::filesystem;

std::map<std::string, const char*> g_env;
const char* fake_env(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second;
}

TEST(DataPaths, SharedDataIsBesideTheExecutablesFolderWhateverTheCurrentFolder) {
    EXPECT_EQ(shared_data_path("/opt/q/bin", "drive_c"), "/opt/q/share/quendal/drive_c");
    EXPECT_EQ(shared_data_path("/work/build/quendal", "handheld"), "/work/build/share/quendal/handheld");
    EXPECT_EQ(shared_data_path("", "drive_c"), "drive_c");
    // This test's own executable sits in the build tree, which has the same shape.
    EXPECT_TRUE(fs::is_directory(shared_data_path("drive_c"))) << shared_data_path("drive_c");
}

TEST(DataPaths, UserConfigFolderFollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string want;
    };
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/ostrxfr"},
        {nullptr, "/home/u", "/home/u/.config/ostrxfr"},
        {"relative/cfg", "/home/u", "/home/u/.config/ostrxfr"},   // not absolute: ignored
        {"", "/home/u", "/home/u/.config/ostrxfr"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        g_env.clear();
        if (c.xdg) g_env["XDG_CONFIG_HOME"] = c.xdg;
        if (c.home) g_env["HOME"] = c.home;
        EXPECT_EQ(user_config_folder("ostrxfr", fake_env), c.want) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
}

TEST(DataPaths, ProgramFolderFallsBackToTheUserConfigFolderAndMakesIt) {
    const fs::path dir = fs::path(BINARY_ROOT) / "pc_host_tmp" / "program_folder";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const std::string xdg = (dir / "config").string();
    g_env = {{"XDG_CONFIG_HOME", xdg.c_str()}};

    const WritableFolder own = program_folder((dir / "bin").string(), "ostrxfr", fake_env);
    EXPECT_EQ(own.path, (dir / "bin").string() + "/");
    EXPECT_FALSE(own.fallback);
    EXPECT_FALSE(fs::exists(dir / "config"));

    // A folder that cannot be written (here: one that is not there, as root may write anywhere).
    const WritableFolder user = program_folder((dir / "gone").string(), "ostrxfr", fake_env);
    EXPECT_EQ(user.path, xdg + "/ostrxfr/");
    EXPECT_TRUE(user.fallback);
    EXPECT_TRUE(fs::is_directory(dir / "config" / "ostrxfr"));

    g_env.clear();   // nowhere to fall back to: the executable's folder as it is
    const WritableFolder none = program_folder((dir / "gone").string(), "ostrxfr", fake_env);
    EXPECT_EQ(none.path, (dir / "gone").string() + "/");
    EXPECT_FALSE(none.fallback);
}

}  // namespace
}  // namespace pc::host
