// The simulated handheld's drives on host folders.
#include "peers/olnk/olnk_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "pc/dos_names.h"

namespace peers::olnk {

// Resolves DOS paths to host directories one level at a time. parse_dos_path splits the text,
// apply_components folds it onto a drive's current directory, and Drives::open_directory walks the
// result down from the drive's folder. Each step looks its name up through find_entry, which
// searches a fresh list_directory, so lookups and listings agree on which host entry an 8.3 name
// means. Open descriptors travel in Fd, which closes them on destruction or reassignment.
Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

std::optional<std::string> dos_name_of(std::string_view host_name) {
    if (!pc::is_83_name(host_name)) return std::nullopt;
    return pc::ascii_upper(host_name);
}

namespace {

void pack_time(std::time_t t, std::uint16_t& date, std::uint16_t& time) {
    std::tm tm{};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    // The year has seven bits, so 2107 - 1980 = 127 is the largest that fits.
    if (year > 2107) year = 2107;
    // Year, month and day sit at bits 9, 5 and 0: 15 March 2024 gives 44 << 9 | 3 << 5 | 15 =
    // 0x586F.
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // Seconds are stored halved to fit five bits, so 31 becomes 15 and reads back as 30.
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

}  // namespace

std::vector<HostEntry> list_directory(int dir_fd) {
    std::vector<HostEntry> out;
    // Opening "." anew gives the scan its own read position, and closedir can close it while
    // dir_fd stays open for the caller.
    int copy = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return out;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return out;
    }
    while (dirent* de = ::readdir(d)) {
        std::optional<std::string> dos = dos_name_of(de->d_name);
        if (!dos) continue;
        struct stat st {};
        // A link is reported as itself, so the type test below drops it; an entry that vanished
        // since readdir is skipped.
        if (::fstatat(dir_fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        HostEntry e;
        e.host_name = de->d_name;
        e.dos_name = *dos;
        e.directory = S_ISDIR(st.st_mode);
        e.size = e.directory ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(st.st_size, 0xFFFFFFFF));
        e.read_only = !e.directory && (st.st_mode & S_IWUSR) == 0;
        pack_time(st.st_mtime, e.date, e.time);
        out.push_back(std::move(e));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const HostEntry& a, const HostEntry& b) {
        if (a.directory != b.directory) return a.directory;
        if (a.dos_name != b.dos_name) return a.dos_name < b.dos_name;
        // This last key makes the survivor of the merge below independent of readdir order: of
        // files README and readme, README sorts first and stays.
        return a.host_name < b.host_name;
    });
    // Two host names that differ only in case show as one.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const HostEntry& a, const HostEntry& b) { return a.dos_name == b.dos_name; }),
              out.end());
    return out;
}

std::optional<HostEntry> find_entry(int dir_fd, std::string_view dos_name) {
    std::optional<std::string> wanted = dos_name_of(dos_name);
    if (!wanted) return std::nullopt;
    for (HostEntry& e : list_directory(dir_fd))
        if (e.dos_name == *wanted) return std::move(e);
    return std::nullopt;
}

DosPath parse_dos_path(std::string_view text, bool last_is_leaf) {
    DosPath p;
    if (text.size() >= 2 && text[1] == ':') {
        p.drive = pc::ascii_upper(text[0]);
        text.remove_prefix(2);
    }
    if (!text.empty() && (text[0] == '\\' || text[0] == '/')) {
        p.absolute = true;
        text.remove_prefix(1);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The end of the text counts as a separator, so parts is never empty and back() below is valid
    // even for empty text. "C:\A\B.TXT" yields A and B.TXT; a trailing separator yields an empty
    // leaf.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\\' || text[i] == '/') {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (last_is_leaf) {
        p.leaf = parts.back();
        parts.pop_back();
    }
    for (std::string& s : parts)
        if (!s.empty()) p.components.push_back(std::move(s));
    return p;
}

std::optional<std::vector<std::string>> apply_components(const std::vector<std::string>& start, const DosPath& path) {
    std::vector<std::string> result = path.absolute ? std::vector<std::string>{} : start;
    for (const std::string& c : path.components) {
        if (c == ".") continue;
        if (c == "..") {
            // Going above the root fails the whole path instead of staying at the root.
            if (result.empty()) return std::nullopt;
            result.pop_back();
            continue;
        }
        std::optional<std::string> dos = dos_name_of(c);
        if (!dos) return std::nullopt;
        result.push_back(*dos);
    }
    return result;
}

Drives::Drives(const std::string& root) : folders_(26), cwd_(26) {
    bool any = false;
    for (int i = 0; i < 26; ++i) {
        const std::string sub = root + "/" + static_cast<char>('A' + i);
        struct stat st {};
        if (::lstat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            folders_[i] = sub;
            any = true;
        }
    }
    if (!any) folders_[2] = root;
    current_ = valid(2) ? 2 : 0;
    // Without a C drive this settles on the lowest valid letter, since the first hit makes
    // current_ valid.
    for (int i = 0; i < 26; ++i)
        if (!valid(current_) && valid(i)) current_ = i;
}

bool Drives::valid(int index) const { return index >= 0 && index < 26 && !folders_[index].empty(); }

std::string Drives::letters() const {
    std::string s;
    for (int i = 0; i < 26; ++i)
        if (valid(i)) s.push_back(static_cast<char>('A' + i));
    return s;
}

std::string Drives::path_text(int index) const {
    std::string s;
    s.push_back(static_cast<char>('A' + index));
    s += ":\\";
    for (std::size_t i = 0; i < cwd_[index].size(); ++i) {
        if (i) s.push_back('\\');
        s += cwd_[index][i];
    }
    return s;
}

Fd Drives::open_directory(int index, const std::vector<std::string>& components) const {
    if (!valid(index)) return Fd();
    Fd dir(::open(folders_[index].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& c : components) {
        if (!dir.ok()) return dir;
        std::optional<HostEntry> e = find_entry(dir.get(), c);
        if (!e || !e->directory) return Fd();
        // The new directory is opened relative to the old one before the assignment closes it.
        // O_NOFOLLOW also refuses an entry that became a link after the listing.
        dir = Fd(::openat(dir.get(), e->host_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

std::optional<std::uint64_t> Drives::free_bytes(int index) const {
    Fd dir = open_directory(index, {});
    if (!dir.ok()) return std::nullopt;
    struct statvfs vs {};
    if (::fstatvfs(dir.get(), &vs) != 0) return std::nullopt;
    // f_bavail counts units of f_frsize bytes; widening first keeps the product in 64 bits.
    return static_cast<std::uint64_t>(vs.f_bavail) * vs.f_frsize;
}

}  // namespace peers::olnk
