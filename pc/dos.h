// DOS services: files, directory search with DOS wildcards, current drive and directory,
// date and time, version, memory, environment.
//
// Paths are DOS paths ("C:\DIR\FILE.EXT", "FILE.EXT", "..\X"). In drive-map mode each drive
// letter is a host folder, names are matched without regard to case, and nothing resolves
// outside a drive's folder. In native mode (the PC utility) a path without a drive letter is
// a host path relative to the host's current directory ('\' is taken as '/').
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/host_files.h"

namespace pc {

// DOS error codes used as negative results.
enum DosError : int {
    kDosInvalidFunction = 1,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyFiles = 4,
    kDosAccessDenied = 5,
    kDosBadHandle = 6,
    kDosNoMemory = 8,
    kDosInvalidDrive = 15,
    kDosNotSameDevice = 17,
    kDosNoMoreFiles = 18,
    kDosWriteFault = 29,
    kDosDiskFull = 39,
    kDosFileExists = 80,
};

enum DosAttribute : std::uint8_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolume = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

struct DosDate {
    int year = 1980, month = 1, day = 1, weekday = 0;
};
struct DosTime {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct FindData {
    std::string name;  // as stored on the host (the 8.3 name on a DOS disk)
    std::uint8_t attributes = 0;
    std::uint16_t date = 0;  // DOS packed
    std::uint16_t time = 0;
    std::uint32_t size = 0;
};

// Search state between find_first and find_next.
struct FindState {
    std::vector<FindData> matches;
    std::size_t next = 0;
};

// DOS wildcard match of a name against a pattern ('*' and '?', each side of the dot matched
// separately, a name without a dot has an empty extension; case ignored).
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// A block of "conventional memory"; freed when destroyed.
class MemoryBlock {
public:
    MemoryBlock() = default;
    MemoryBlock(std::size_t bytes, std::shared_ptr<std::size_t> in_use);
    ~MemoryBlock();
    MemoryBlock(MemoryBlock&&) noexcept;
    MemoryBlock& operator=(MemoryBlock&&) noexcept;
    std::span<std::uint8_t> bytes() { return data_; }
    std::size_t size() const { return data_.size(); }

private:
    std::vector<std::uint8_t> data_;
    std::shared_ptr<std::size_t> in_use_;  // the allocator's count, lowered on release
};

class Dos {
public:
    explicit Dos(const Clock& clock);

    // Set-up by the host or a test. Without host files every path is missing.
    void use_files(std::shared_ptr<HostFiles> files);
    void map_drive(char letter, std::string host_folder);     // drive-map mode
    void set_native(bool native);                             // native mode
    void set_start_time(std::int64_t unix_seconds);           // wall time at clock zero (virtual clock)
    void use_host_time();                                     // wall time = host local time
    void set_memory_limit(std::optional<std::size_t> bytes);  // allocations beyond it fail

    // Files: a handle >= 5 or a negative DosError.
    int open(std::string_view path, OpenMode mode);
    int create(std::string_view path);  // truncates an existing file
    // A file that did not exist: fails with kDosFileExists when anything has the name already
    // (a file, a directory, a symlink, even a dangling one). Never follows a symlink.
    int create_new(std::string_view path);
    int read(int handle, std::span<std::uint8_t> into);         // bytes read, or negative error
    int write(int handle, std::span<const std::uint8_t> from);  // bytes written (0 bytes: truncate at position)
    std::int64_t seek(int handle, std::int64_t offset, SeekFrom from);
    std::int64_t file_size(int handle);
    // Sets a file's modification time from a DOS packed date and time (local time): 0, or
    // a negative error (a bad handle, or a date or time no calendar holds).
    int set_file_time(int handle, std::uint16_t date, std::uint16_t time);
    int close(int handle);
    int remove(std::string_view path);
    int rename(std::string_view from, std::string_view to);
    // Puts `from` in place of `to` in one step when `to` is a plain file that may be written,
    // or absent; anything else at `to` is refused with kDosAccessDenied, and last_host_error()
    // says what is there: EACCES a read-only file, ELOOP a symlink, EISDIR a directory,
    // ENODEV a device or the like.
    int replace(std::string_view from, std::string_view to);
    // The host's errno of the last file call that failed (0 before any), for messages.
    int last_host_error() const;
    // Host path for a DOS path (empty when it cannot be mapped); for reporting.
    std::string host_path(std::string_view path) const;

    // Directory search: 0 and the first match, or a negative DosError.
    int find_first(std::string_view pattern, std::uint8_t attributes, FindState& state, FindData& out);
    int find_next(FindState& state, FindData& out);

    int current_drive() const;                       // 0 = A
    int set_current_drive(int drive);                // result: number of drives, or negative error
    std::string current_directory(int drive) const;  // without drive and leading '\'
    int change_directory(std::string_view path);
    std::optional<std::uint64_t> free_space(int drive) const;

    // Date and time: host local time (or the set start time) plus a per-run offset that
    // set_date and set_time change. The host clock is never touched.
    DosDate get_date() const;
    DosTime get_time() const;
    int set_date(int year, int month, int day);  // 0, or -1 for an invalid date
    int set_time(int hour, int minute, int second, int hundredths);
    std::int64_t local_seconds() const;  // local time as seconds since 1970
    void set_local_seconds(std::int64_t seconds);

    std::pair<int, int> version() const { return {6, 22}; }

    std::optional<MemoryBlock> allocate(std::size_t bytes);
    std::size_t memory_in_use() const;

    std::string getenv(std::string_view name) const;
    void setenv(std::string_view name, std::string_view value);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace pc
