// The simulated handheld's drives: host folders seen through 8.3 names, reached only by
// walking down from each drive's folder without following symbolic links.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peers::olnk {

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

// The name as the handheld shows it (upper case), when `host_name` is a plain 8.3 name.
std::optional<std::string> dos_name_of(std::string_view host_name);

struct HostEntry {
    std::string host_name;
    std::string dos_name;
    bool directory = false;
    std::uint32_t size = 0;
    std::uint16_t date = 0, time = 0;  // DOS packed, host local time
    bool read_only = false;
};

// Entries of an open directory with 8.3 names, directories first, each group by name;
// symbolic links and special files are left out.
std::vector<HostEntry> list_directory(int dir_fd);
std::optional<HostEntry> find_entry(int dir_fd, std::string_view dos_name);

// A path on one drive, split into the directory's components and a last part.
struct DosPath {
    std::optional<char> drive;  // upper case
    bool absolute = false;
    std::vector<std::string> components;  // as written, may hold "." and ".."
    std::string leaf;                     // after the last separator
};
DosPath parse_dos_path(std::string_view text, bool last_is_leaf);

// Applies `path`'s components to `start` (a drive's current directory): nothing when a
// component is not an 8.3 name or ".." would leave the drive's root.
std::optional<std::vector<std::string>> apply_components(const std::vector<std::string>& start, const DosPath& path);

class Drives {
public:
    // Single-letter subfolders of `root` are the drives; without any, `root` itself is C.
    explicit Drives(const std::string& root);
    bool valid(int index) const;  // 0 = A
    std::string letters() const;
    int current() const { return current_; }
    void select(int index) { current_ = index; }
    const std::vector<std::string>& cwd(int index) const { return cwd_[index]; }
    void set_cwd(int index, std::vector<std::string> cwd) { cwd_[index] = std::move(cwd); }
    std::string path_text(int index) const;  // "C:\DIR\SUB"
    // Opens a directory of a drive (components are 8.3 names); an invalid fd when any
    // component is missing, not a directory, or a link.
    Fd open_directory(int index, const std::vector<std::string>& components) const;
    std::optional<std::uint64_t> free_bytes(int index) const;
    int drive_of(const DosPath& path) const { return path.drive ? *path.drive - 'A' : current_; }

private:
    std::vector<std::string> folders_;  // 26, empty for no drive
    std::vector<std::vector<std::string>> cwd_;
    int current_ = 2;
};

}  // namespace peers::olnk
