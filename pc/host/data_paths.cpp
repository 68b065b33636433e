/*
 * Builds paths from the executable's link and the environment, and makes the folders a program
 * writes to. `program_folder` looks for the marker beside the executable first; failing that, the
 * path from `user_config_folder` goes through `make_folders`. `seed_from_sample` makes the
 * target's parent the same way, fills a temporary folder beside the target with `copy_tree` and
 * renames it last. An unknown path comes back as an empty string, a failed step as false with a
 * message.
 */
#include "pc/host/data_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace pc::host {

namespace fs = std::filesystem;

namespace {

// <$xdg_variable or $HOME/home_part>/<program>; relative values are ignored.
std::string base_folder(const char* xdg_variable, const char* home_part, std::string_view program, EnvLookup env) {
    // A null `env` counts as every variable being unset.
    const char* xdg = env ? env(xdg_variable) : nullptr;
    // Testing the first character rejects an empty value as well as a relative one: with
    // XDG_CONFIG_HOME="conf" and HOME=/home/u, HOME decides.
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / program).string();
    const char* home = env ? env("HOME") : nullptr;
    if (home && home[0] == '/') return (fs::path(home) / home_part / program).string();
    return {};
}

// Copies the folders and regular files of `from` into `to` (which exists), each writable by
// this user, files with their times; links are followed, anything else is left out.
bool copy_tree(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // Each file made in a folder moves that folder's modification time, so a date set on the way
    // would be lost.
    std::vector<std::pair<fs::path, fs::file_time_type>> folders;  // dated once they are filled
    // A folder is visited before its contents, so the parent of each `dest` is there when its turn
    // comes.
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dest = to / it->path().lexically_relative(from);
        if (it->is_directory(ec)) {
            // False without an error code means the folder was there already, which is no failure.
            if (!fs::create_directory(dest, ec) && ec) return false;
            fs::permissions(dest, fs::perms::owner_all, fs::perm_options::add, ec);
            if (!ec) folders.emplace_back(dest, fs::last_write_time(it->path(), ec));
        } else if (it->is_regular_file(ec)) {
            if (!fs::copy_file(it->path(), dest, ec)) return false;
            // copy_file carries the source's permission bits over, so a read-only sample file
            // would give a read-only copy.
            fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
            if (!ec) fs::last_write_time(dest, fs::last_write_time(it->path(), ec), ec);  // the listing's dates
        }
        if (ec) return false;
    }
    // An iterator that fails becomes the end iterator, so the loop stops as if finished; only `ec`
    // tells the two apart.
    if (ec) return false;
    // A folder date that cannot be set does not fail the copy.
    for (const auto& [folder, time] : folders) fs::last_write_time(folder, time, ec);
    return true;
}

}  // namespace

std::string executable_folder() {
    std::error_code ec;
    // The kernel's link names the running binary itself, whatever argv[0] or the current folder
    // say.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return {};
    return exe.parent_path().string();
}

std::string shared_data_path(std::string_view exe_folder, std::string_view name) {
    if (exe_folder.empty()) return std::string(name);
    // /opt/q/bin and "x" give /opt/q/share/quendal/x. This works on the text alone: the disk is
    // not read and links are not resolved.
    return (fs::path(exe_folder) / ".." / "share" / "quendal" / name).lexically_normal().string();
}

std::string shared_data_path(std::string_view name) { return shared_data_path(executable_folder(), name); }

std::string user_config_folder(std::string_view program, EnvLookup env) {
    return base_folder("XDG_CONFIG_HOME", ".config", program, env);
}

std::string user_data_folder(std::string_view program, EnvLookup env) {
    return base_folder("XDG_DATA_HOME", ".local/share", program, env);
}

bool make_folders(const std::string& path, std::string& error) {
    fs::path made;
    // For /home/u/a the prefixes tried are /, /home, /home/u and /home/u/a. An empty path makes
    // nothing and fails the check below.
    for (const fs::path& part : fs::path(path)) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make " + made.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    std::error_code ec;
    // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked.
    if (!fs::is_directory(path, ec)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

ProgramFolder program_folder(std::string_view exe_folder, std::string_view program, std::string_view marker,
                             EnvLookup env) {
    std::error_code ec;
    const std::string exe(exe_folder);
    // Without the empty test the marker would be looked for in the current folder.
    if (!exe.empty() && fs::is_regular_file(fs::path(exe) / marker, ec))
        return {exe + "/", ProgramFolder::Kind::Executable, {}};
    const std::string user = user_config_folder(program, env);
    if (user.empty()) return {{}, ProgramFolder::Kind::None, "neither XDG_CONFIG_HOME nor HOME is set"};
    std::string error;
    if (!make_folders(user, error)) return {{}, ProgramFolder::Kind::None, error};
    return {user + "/", ProgramFolder::Kind::User, {}};
}

bool seed_from_sample(const std::string& sample, const std::string& target, std::string& error) {
    std::error_code ec;
    // A folder already there is kept as it stands, even when the sample is missing.
    if (fs::is_directory(target, ec)) return true;
    if (!fs::is_directory(sample, ec)) {
        error = "the sample " + sample + " to copy into " + target + " does not exist";
        return false;
    }
    const fs::path parent = fs::path(target).parent_path();
    if (!make_folders(parent.string(), error)) return false;
    // Being in the same parent keeps the later rename within one folder. mkdtemp replaces the X's
    // in `pattern` itself, which then holds the real name.
    std::string pattern = (parent / ("." + fs::path(target).filename().string() + ".new-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a folder in " + parent.string() + ": " + std::strerror(errno);
        return false;
    }
    const fs::path temporary = pattern;
    if (!copy_tree(sample, temporary, ec)) {
        // The message is built before remove_all, which overwrites `ec`.
        error = "cannot copy " + sample + " into " + target + ": " + ec.message();
        fs::remove_all(temporary, ec);
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // Saved at once, since the cleanup below may change errno.
        const int err = errno;
        fs::remove_all(temporary, ec);
        // Another run made the copy meanwhile: that one is as good.
        if (fs::is_directory(target, ec)) return true;
        error = "cannot make " + target + ": " + std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace pc::host
