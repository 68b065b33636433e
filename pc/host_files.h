// What the DOS services need from the host's file system: status, folders and file handles.
// pc/host/ implements it on Linux; the DOS layer maps drives, names and errors on top.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pc {

enum class OpenMode { Read, Write, ReadWrite };
enum class SeekFrom { Start, Current, End };

enum class HostFileKind { Missing, Regular, Directory, Other };

struct HostFileInfo {
    HostFileKind kind = HostFileKind::Missing;
    bool symlink = false;   // the path itself is a symbolic link (asked without following)
    bool writable = false;  // the owner may write it
    std::int64_t size = 0;
    std::int64_t modified = 0;            // seconds since 1970
    std::uint64_t device = 0, inode = 0;  // which file it is
    bool exists() const { return kind != HostFileKind::Missing; }
};

// Every result that can fail is 0 (or a count, size or handle) or a negative DosError.
class HostFiles {
public:
    virtual ~HostFiles() = default;

    virtual HostFileInfo status(const std::string& path, bool follow_links) = 0;
    virtual std::optional<std::string> real_path(const std::string& path) = 0;
    // The names in a folder, without "." and "..".
    virtual int list(const std::string& folder, std::vector<std::string>& names) = 0;
    virtual std::string current_directory() = 0;
    virtual std::optional<std::uint64_t> free_space(const std::string& folder) = 0;

    virtual int open(const std::string& path, OpenMode mode) = 0;
    virtual int create(const std::string& path) = 0;  // made or truncated, read and write
    // Made only when nothing has the name; never follows a symlink.
    virtual int create_new(const std::string& path) = 0;
    virtual int read(int handle, std::span<std::uint8_t> into) = 0;
    virtual int write(int handle, std::span<const std::uint8_t> from) = 0;  // short when the disk fills
    virtual int truncate_at_position(int handle) = 0;
    virtual std::int64_t seek(int handle, std::int64_t offset, SeekFrom from) = 0;
    virtual std::int64_t size(int handle) = 0;
    virtual int close(int handle) = 0;
    virtual int remove(const std::string& path) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;  // replaces `to` itself
    virtual int set_modified(int handle, std::int64_t seconds) = 0;          // seconds since 1970
    // The host's error number of the last call that failed, for messages.
    virtual int last_error() const = 0;
};

}  // namespace pc
