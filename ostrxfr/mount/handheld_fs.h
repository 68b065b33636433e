// The handheld's drives as a file system: paths below the mount point mapped onto the link
// commands, one request at a time. Drives are the top-level folders; names are looked up
// with case folded as DOS folds it; listings are kept for a few seconds and dropped after
// every change; a file is fetched whole once into a private cache and read from there, and
// a file written is kept there and sent when it is closed. Every operation returns 0 (or a
// count) or a negative errno.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrxfr/link/link_commands.h"

namespace ostrxfr {
class App;
}

namespace ostrxfr::mount {

// How long a listing or a free-space figure is taken as current.
constexpr std::int64_t kListingKeepMs = 3000;
// After a failed reconnect, accesses answer EIO at once for this long before the next try.
constexpr std::int64_t kReconnectPauseMs = 2000;

// A folder on the handheld: a drive letter and the folders below its root, as the handheld
// names them.
struct Folder {
    char drive = 'C';
    std::vector<std::string> dirs;
    bool operator==(const Folder&) const = default;
    // "C:\SURVEY\DAY1": the key of its listing, and the path the handheld is sent to.
    std::string text() const;
};

// What a name below the mount is: a folder (the root, a drive or a directory) or a file.
struct NodeInfo {
    bool directory = false;
    std::uint64_t size = 0;
    std::time_t mtime = 0;
    bool read_only = false;
};

// A name fit to be made on the handheld: 0, -ENAMETOOLONG when the base is longer than 8 or
// the extension than 3 characters, -EINVAL for any other name that is not 8.3.
int check_new_name(std::string_view name);

// A DOS packed date and time (local time) as a host time.
std::time_t dos_time_to_host(std::uint16_t date, std::uint16_t time);

class HandheldFs {
public:
    // `cache_dir` is a private folder of this run's (made 0700 by the caller).
    HandheldFs(App& app, std::string cache_dir);
    ~HandheldFs();
    HandheldFs(const HandheldFs&) = delete;
    HandheldFs& operator=(const HandheldFs&) = delete;

    // Learns the drives and where the handheld stands (after the connect).
    int start();
    // Puts the handheld back where it stood at start, as far as the link still answers.
    void finish();

    int getattr(std::string_view path, NodeInfo& out);
    int list(std::string_view path, std::vector<std::pair<std::string, NodeInfo>>& out);
    // Opens a file: for reading it is fetched (once) into the cache; `truncate` starts it empty.
    int open(std::string_view path, bool write, bool truncate, std::uint64_t& handle);
    int create(std::string_view path, std::uint64_t& handle);
    int read(std::uint64_t handle, std::span<char> into, off_t offset);
    int write(std::uint64_t handle, std::span<const char> from, off_t offset);
    int truncate(std::string_view path, std::optional<std::uint64_t> handle, off_t size);
    // Sends a file written through this handle to the handheld; its failure is the close's
    // error. A close before anything was written (a descriptor duplicated and the first one
    // closed, as a shell's redirection does) sends nothing yet: an emptied file is not sent
    // before its content.
    int flush(std::uint64_t handle);
    // Sends what is still to be sent (a file made or emptied and never written, as by touch or
    // ": >"), whose failure only the screen and the log can tell; then forgets the handle.
    int release(std::uint64_t handle);
    int unlink(std::string_view path);
    int free_bytes(std::string_view path, std::uint64_t& out);
    // Sets a file's time, as far as the link can: a file still to be sent is dated by the
    // handheld's clock set to that time while it is written; otherwise only its own time
    // (or "now" for a file still to be sent) is taken.
    int set_time(std::string_view path, std::optional<std::uint64_t> handle, std::optional<std::time_t> mtime);

    // Whether the handheld is taken as lost (the next access tries to reconnect).
    bool lost() const { return lost_; }

private:
    struct Listing {
        std::vector<RemoteDirEntry> entries;
        std::int64_t fetched_ms = 0;
    };
    struct Cached {
        std::uint32_t size = 0;
        std::uint16_t date = 0, time = 0;
    };
    struct OpenFile {
        std::string key;  // "C:\SURVEY\X.DAT"
        Folder folder;
        std::string name;   // as the handheld names it
        std::string local;  // the cache file
        int fd = -1;
        bool writable = false;
        bool dirty = false;                // written here and not yet sent
        bool wrote = false;                // written through this handle since it was opened
        bool refused = false;              // its send failed at a close: not tried again
        bool created = false;              // not on the handheld yet
        std::optional<std::time_t> mtime;  // the time it is to be sent with
    };
    // A path resolved against the listings: its folder and name, and the entry if present.
    struct Resolved {
        Folder folder;
        std::string name;  // empty for a drive's root
        std::optional<RemoteDirEntry> entry;
        std::string key() const;
    };

    bool ensure_link();
    int lost_link();
    int go_to(const Folder& folder);
    int listing(const Folder& folder, const std::vector<RemoteDirEntry>*& out);
    int resolve(std::string_view path, Resolved& out, bool leaf_may_be_missing);
    void drop_listings();
    std::string local_path(const Folder& folder, const std::string& name, bool make_folder);
    int fetch(const Resolved& r);
    int send(OpenFile& f);
    // An open file's names and cache file, for the path `r`; the rest is the caller's.
    OpenFile cached_file(const Resolved& r);
    // Takes `f` among the open files; its new handle.
    std::uint64_t keep_open(OpenFile f);
    OpenFile* open_file(std::uint64_t handle);
    const OpenFile* pending(const std::string& key) const;
    NodeInfo info_of(const RemoteDirEntry& e) const;
    // Shows one transfer's progress and, at its end, its line.
    class Watch;

    App& app_;
    std::string cache_dir_;
    std::string home_dir_;      // the DOS current directory to come back to
    std::string drives_;        // the handheld's drive letters
    std::optional<Folder> at_;  // where the handheld stands now, when known
    std::optional<Folder> started_at_;
    std::time_t mounted_at_ = 0;
    std::map<std::string, Listing> listings_;
    std::map<char, std::pair<std::uint64_t, std::int64_t>> free_;  // drive -> bytes, when
    std::map<std::string, Cached> cache_;
    std::map<std::uint64_t, OpenFile> open_;
    std::uint64_t next_handle_ = 1;
    bool lost_ = false;
    std::int64_t last_reconnect_ms_ = -kReconnectPauseMs;
};

}  // namespace ostrxfr::mount
