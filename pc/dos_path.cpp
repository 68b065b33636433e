// DOS paths to host paths: drive folders, names matched without regard to case, and no way
// out of a drive's folder (".." stops at the root, symlinks that leave it are refused).
#include <cctype>

#include "pc/dos_impl.h"
#include "pc/dos_names.h"

namespace pc {

namespace {

// The root already ends in a slash, so it is joined without a second one.
std::string join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// The entry of `dir` called `name`: the exact name when it exists, else the first (in byte
// order) that matches without regard to case; nothing when there is none.
std::optional<std::string> match_entry(HostFiles& files, const std::string& dir, const std::string& name) {
    // Asked without following symlinks, so that a link is found by its own name and resolve can
    // judge it.
    if (files.status(join(dir, name), false).exists()) return name;
    std::vector<std::string> names;
    // A directory that can't be listed counts as having no match, so the caller reports a missing
    // name and not the host's error.
    if (files.list(dir, names) < 0) return std::nullopt;
    std::optional<std::string> best;
    for (const std::string& n : names)
        if (equal_ignoring_case(n, name) && (!best || n < *best)) best = n;
    return best;
}

bool is_directory(HostFiles& files, const std::string& path) {
    // Follows symlinks, so a link to a directory can be walked through.
    return files.status(path, true).kind == HostFileKind::Directory;
}

// Both paths must be real paths without a trailing slash. The character after the root has to be
// '/', or "/srv/c2" would pass as lying inside "/srv/c".
bool inside(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// Empty components are dropped, so "DIR\" and "DIR" give the same list, and "\" gives an empty
// one.
std::vector<std::string> split_components(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next name.
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

bool starts_at_root(std::string_view path) { return !path.empty() && (path[0] == '\\' || path[0] == '/'); }

}  // namespace

// Shortens `path` only when a drive is found: "C:FILE" returns 2 and leaves "FILE", which is still
// relative to that drive's current directory.
int Dos::Impl::split_drive(std::string_view& path) {
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        const int drive = ascii_upper(path[0]) - 'A';
        path.remove_prefix(2);
        return drive;
    }
    return -1;
}

bool Dos::Impl::drive_valid(int drive) const { return drives.count(drive) != 0 || (native && drive == kNativeDrive); }

int Dos::Impl::resolve(std::string_view path, DosTarget& t) const {
    // Clears what an earlier call left, so the early returns below don't leave old names or file
    // info in the target.
    t = DosTarget{};
    if (path.find('\0') != std::string_view::npos) return -kDosPathNotFound;
    std::string_view rest = path;
    const int given = split_drive(rest);
    t.drive = given < 0 ? current_drive : given;

    // Native mode: host paths, from the host's root or the current directory.
    if (native && (given < 0 || (t.drive == kNativeDrive && !drives.count(kNativeDrive)))) {
        // Taken for a path without a drive letter, or for C: when no folder is mapped to it. A
        // mapped C: named explicitly uses the drive rules further down.
        t.native = true;
        t.drive = kNativeDrive;
        std::string host = starts_at_root(rest) ? "/" : native_cwd;
        const std::vector<std::string> parts = split_components(rest);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            if (parts[i] == ".") continue;
            if (parts[i] == "..") {
                // Kept in the host path instead of dropping the last name, so the host applies it
                // after following symlinks: the parent is that of the link's target.
                host = join(host, "..");
                continue;
            }
            auto name = match_entry(*files, host, parts[i]);
            if (!name) {
                if (!last) return -kDosPathNotFound;
                // A missing last name is kept as typed with `exists` false, which lets a caller
                // create it.
                t.host = join(host, parts[i]);
                return 0;
            }
            host = join(host, *name);
            if (!last && !is_directory(*files, host)) return -kDosPathNotFound;
        }
        t.host = host;
        t.info = files->status(host, true);
        t.exists = t.info.exists();
        return 0;
    }

    const auto drive = drives.find(t.drive);
    if (drive == drives.end()) return -kDosPathNotFound;
    // The containment check compares real paths, so the drive folder has to be one too, with its
    // own symlinks resolved.
    const auto root = files->real_path(drive->second);
    if (!root) return -kDosPathNotFound;
    t.root = *root;

    // DOS names first: "." and ".." are taken lexically, ".." at the root stays there.
    std::vector<std::string> wanted;
    if (!starts_at_root(rest)) {
        // Each drive has its own current directory; a drive without an entry is at its root.
        if (auto c = cwd.find(t.drive); c != cwd.end()) wanted = c->second;
    }
    for (std::string& part : split_components(rest)) {
        if (part == ".") continue;
        if (part == "..") {
            // The dropped name is never looked up, so "NOPE\..\X" resolves like "X" even when NOPE
            // doesn't exist.
            if (!wanted.empty()) wanted.pop_back();
            continue;
        }
        wanted.push_back(std::move(part));
    }

    // Walks down from the root one name at a time. The current directory's names are looked up
    // again too, so a directory removed since then gives a path error.
    std::string host = t.root;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const bool last = i + 1 == wanted.size();
        auto name = match_entry(*files, host, wanted[i]);
        if (!name) {
            if (!last) return -kDosPathNotFound;
            t.names.push_back(wanted[i]);
            t.host = join(host, wanted[i]);
            return 0;
        }
        host = join(host, *name);
        t.names.push_back(*name);
        // Looks at the entry itself, not at what it points to; following it here would hide that
        // it is a symlink.
        const HostFileInfo link = files->status(host, false);
        if (!link.exists()) return -kDosPathNotFound;
        if (link.symlink) {
            const auto real = files->real_path(host);
            // A link whose real path can't be found is refused as well. Checking at every step
            // means that no later name is looked up through a link leading out of the drive.
            if (!real || !inside(*real, t.root)) return -kDosAccessDenied;  // leaves the drive
        }
        if (!last && !is_directory(*files, host)) return -kDosPathNotFound;
    }
    t.host = host;
    t.info = files->status(host, true);
    t.exists = t.info.exists();
    return 0;
}

}  // namespace pc
