/*
 * Finds the folders for shared data and for files the program writes, working from the
 * executable's location and the user's environment.
 */
#include "pc/host/data_paths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace pc::host {

namespace fs = std::filesystem;

std::string executable_folder() {
    std::error_code ec;
    // The error code keeps a failed read from throwing; the result is then empty, which callers
    // treat as unknown.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return {};
    return exe.parent_path().string();
}

std::string shared_data_path(std::string_view exe_folder, std::string_view name) {
    if (exe_folder.empty()) return std::string(name);
    // Purely textual, without a check that the file exists: "/usr/bin" leads to a path under
    // "/usr/share".
    return (fs::path(exe_folder) / ".." / "share" / "quendal" / name).lexically_normal().string();
}

std::string shared_data_path(std::string_view name) { return shared_data_path(executable_folder(), name); }

std::string user_config_folder(std::string_view program, EnvLookup env) {
    const char* xdg = env ? env("XDG_CONFIG_HOME") : nullptr;
    // Relative or empty values are passed over, so the result never depends on the current
    // directory.
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / program).string();
    const char* home = env ? env("HOME") : nullptr;
    if (home && home[0] == '/') return (fs::path(home) / ".config" / program).string();
    return {};
}

WritableFolder program_folder(std::string_view exe_folder, std::string_view program, EnvLookup env) {
    const std::string exe(exe_folder);
    if (!exe.empty() && ::access(exe.c_str(), W_OK) == 0) return {exe + "/", false};
    const std::string user = user_config_folder(program, env);
    if (!user.empty()) {
        std::error_code ec;
        fs::create_directories(user, ec);
        // The outcome of create_directories is not consulted; this test decides, and it also
        // covers a folder that already existed.
        if (fs::is_directory(user, ec) && ::access(user.c_str(), W_OK) == 0) return {user + "/", true};
    }
    // The last resort is the executable's folder even though it failed the write test, or an empty
    // prefix when that folder is unknown.
    return {exe.empty() ? std::string() : exe + "/", false};
}

}  // namespace pc::host
