/*
 * Turns file system calls on paths such as /C/SURVEY/X.DAT into requests to the handheld, moving
 * whole files through a local cache. A path is resolved against folder listings that are kept for
 * a short time. Opening a file downloads it unless a matching copy is cached or it is to be
 * emptied; reads and writes then work on the local descriptor, and changed copies go back through
 * send, called by flush or release. start has to succeed first, since it fills the drive list that
 * paths are checked against. A failure on the link forgets the handheld's position and the
 * listings, and the next access that needs the link tries to connect again. Results are 0 or a
 * negative errno value.
 */
#include "ostrxfr/mount/handheld_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ostrxfr/frontend/app.h"
#include "ostrxfr/frontend/transfer_commands.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/dos_names.h"

namespace ostrxfr::mount {
namespace {

namespace fs = std::filesystem;

// The parts of a path below the mount point ("/C/SURVEY/X.DAT" -> C, SURVEY, X.DAT).
std::vector<std::string> components(std::string_view path) {
    // Empty parts are skipped, so "/C//X/" gives C and X, and "/" gives nothing. At the last part
    // find returns npos, which min turns into the path's size, and the next step past it ends the
    // loop.
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at) parts.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// DOS date word: years since 1980 from bit 9 up, the month in bits 5 to 8, the day in the low
// five. 15 March 1995 has tm_year 95, so 15 << 9 | 3 << 5 | 15 = 7791.
std::uint16_t packed_date(const std::tm& t) {
    return static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

}  // namespace

// A root keeps its final backslash ("C:\") while a deeper folder has none ("C:\SURVEY\DAY1").
// go_to cuts the first two characters off this text to get the path on the drive, and listings are
// filed under it.
std::string Folder::text() const {
    std::string s(1, drive);
    s += ":\\";
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (i) s += '\\';
        s += dirs[i];
    }
    return s;
}

// One spelling for each file, shared by the cache records and the open files: the name is put in
// upper case, so x.dat and X.DAT in a folder give the same key. The separator is left out for a
// root, whose text already ends in one. With an empty name the key is the folder itself.
std::string HandheldFs::Resolved::key() const {
    std::string k = folder.text();
    if (name.empty()) return k;
    if (!folder.dirs.empty()) k += '\\';
    k += pc::ascii_upper(name);
    return k;
}

// Returns 0 for a valid 8.3 name, otherwise the errno that tells the user what is wrong. "A.B.C"
// and "X." give -EINVAL for their shape, while "LONGFILENAME.TXT" has legal characters and a base
// of 12, so it gives -ENAMETOOLONG.
int check_new_name(std::string_view name) {
    if (pc::is_83_name(name)) return 0;
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || (dot != std::string_view::npos && ext.empty()) || ext.find('.') != std::string_view::npos)
        return -EINVAL;
    // Each character is tried as a one-letter name of its own, which tests the character apart
    // from the length. A bad character thus wins over a name that is also too long.
    for (char c : name.substr(0, dot))
        if (!pc::is_83_name(std::string_view(&c, 1))) return -EINVAL;
    for (char c : ext)
        if (!pc::is_83_name(std::string_view(&c, 1))) return -EINVAL;
    // Only the length is wrong.
    return base.size() > 8 || ext.size() > 3 ? -ENAMETOOLONG : -EINVAL;
}

// Unpacks the two DOS words as local time. Time 0x5A2F is hour 11, minute 17 and 15 units of two
// seconds: 11:17:30.
std::time_t dos_time_to_host(std::uint16_t date, std::uint16_t time) {
    std::tm t{};
    t.tm_year = ((date >> 9) & 0x7F) + 80;
    // A zero month or day is raised to January or the 1st, so an all-zero date becomes 1 January
    // 1980; mktime would otherwise roll it back into 1979.
    t.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
    t.tm_mday = std::max(date & 0x1F, 1);
    t.tm_hour = (time >> 11) & 0x1F;
    t.tm_min = (time >> 5) & 0x3F;
    t.tm_sec = (time & 0x1F) * 2;
    // Leaves it to mktime to find out whether summer time applied on that date.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// One file on the move: its line on the screen, the progress line while it moves (as the
// run's feedback asks), and its outcome on the screen and in the log.
class HandheldFs::Watch {
public:
    // Starts the line that done or failed will finish. The link's block callback holds a pointer
    // to this object, so the object can't be copied and has to live for the whole transfer.
    Watch(App& app, const char* verb, std::string shown, std::uint64_t total)
        : app_(app), verb_(verb), shown_(std::move(shown)), started_ms_(app.now_ms()) {
        app_.log.emitf(1, 0, "%s %s ", verb_, shown_.c_str());
        const Feedback feedback = app_.feedback();
        if (feedback == Feedback::Progress) app_.progress.start(total, false, started_ms_);
        app_.link.on_block = [this, feedback](const BlockDone& b) {
            // Blocks reported while checking don't count, so the final figure is of bytes really
            // moved.
            if (!b.checking) bytes_ = b.bytes_done;
            if (feedback == Feedback::Progress)
                app_.progress.update(b.bytes_done, b.spinner, b.checking, app_.now_ms());
            else if (feedback == Feedback::Spinner) app_.console().put_char_at_cursor(b.spinner);
        };
    }
    // Without this the link would keep calling into a destroyed object at the next transfer.
    ~Watch() { app_.link.on_block = nullptr; }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // The screen already shows the verb and the name from the constructor and gets just the rest
    // of the line; the log gets the whole line at once. The bytes join the run's tally here, so a
    // failed transfer adds none.
    void done() {
        wipe();
        const std::int64_t ms = std::max<std::int64_t>(app_.now_ms() - started_ms_, 0);
        app_.log.emitf(1, 0, "%llu bytes in %.1f s\n", static_cast<unsigned long long>(bytes_),
                       static_cast<double>(ms) / 1000.0);
        app_.log.emitf(0, 1, "%s %s: %llu bytes in %.1f s\n", verb_, shown_.c_str(),
                       static_cast<unsigned long long>(bytes_), static_cast<double>(ms) / 1000.0);
        app_.tally.bytes += bytes_;
    }
    void failed(const std::string& reason) {
        wipe();
        app_.log.emit_message(1, 0, "\n");
        app_.log.emitf(1, 1, "ERROR: %s %s - %s.\n", verb_, shown_.c_str(), reason.c_str());
    }

private:
    // Takes the progress line or the spinner character off the screen before the outcome is
    // written in its place.
    void wipe() {
        if (app_.feedback() == Feedback::Progress) app_.progress.clear();
        else if (app_.feedback() == Feedback::Spinner) app_.console().write(" \b");
    }

    App& app_;
    const char* verb_;
    std::string shown_;
    std::int64_t started_ms_;
    std::uint64_t bytes_ = 0;
};

// The DOS current directory at this moment is remembered, because fetch changes it for each
// download and has to return to it.
HandheldFs::HandheldFs(App& app, std::string cache_dir)
    : app_(app), cache_dir_(std::move(cache_dir)), home_dir_(working_directory(app.dos())) {}

// Closes the local descriptors that are left and sends nothing: changes reach the handheld through
// flush or release, which must have run before.
HandheldFs::~HandheldFs() {
    for (auto& [handle, f] : open_)
        if (f.fd >= 0) ::close(f.fd);
}

// Asks for the current path and the drive letters, and takes them over after both have passed the
// checks. It also runs after each reconnection: drives_ and at_ are then renewed, while
// started_at_ and mounted_at_ keep their first values.
int HandheldFs::start() {
    std::array<char, kRemotePathSize> path{};
    std::array<char, kDriveLettersSize> letters{};
    if (olink_get_path(app_.link, path) != 0 || olink_list_drives(app_.link, letters) != 0) return lost_link();
    // Both buffers are read as C strings below, so they are ended here whatever the reply held.
    path.back() = '\0';
    letters.back() = '\0';
    // Replies that are not a drive list and a path on one of its drives are no answer to
    // these requests (a handheld that comes back may still be answering older ones).
    std::string drives;
    // The list has to be distinct letters from A to Z. "CA" passes; "CC" or "C1" is treated as a
    // lost link.
    for (const char* c = letters.data(); *c; ++c) {
        if (*c < 'A' || *c > 'Z' || drives.find(*c) != std::string::npos) return lost_link();
        drives += *c;
    }
    const std::string here = path.data();
    if (drives.empty() || here.size() < 3 || here[1] != ':' || here[2] != '\\' ||
        drives.find(here[0]) == std::string::npos)
        return lost_link();
    drives_ = drives;
    // "C:\SURVEY\DAY1": where the handheld stands, to be put back there at the end.
    std::string rest = here.substr(2);
    // components splits at '/', so the DOS separators are changed first: "\SURVEY\DAY1" becomes
    // SURVEY and DAY1.
    std::replace(rest.begin(), rest.end(), '\\', '/');
    at_ = Folder{here[0], components(rest)};
    if (!started_at_) started_at_ = at_;
    if (mounted_at_ == 0) mounted_at_ = std::time(nullptr);
    return 0;
}

// Puts the handheld back in the folder where start first found it. With the link lost there is
// nobody to ask, and nothing is sent.
void HandheldFs::finish() {
    take_stop(app_.link);
    if (started_at_ && !lost_) go_to(*started_at_);
}

// Common end of a failed request; callers return its value. A stop asked for by the user gives
// -EINTR and leaves the state alone. Otherwise the loss is reported once, until a reconnection
// clears lost_, and the position and listings are forgotten, since the handheld may come back
// standing elsewhere. Pointers got from listing are dead after this.
int HandheldFs::lost_link() {
    if (stop_requested(app_.link)) return -EINTR;
    if (!lost_)
        app_.log.emitf(1, 1, "ERROR: The handheld does not answer (%s); the next access connects again.\n",
                       describe_failure(app_.link.last_failure).c_str());
    lost_ = true;
    at_.reset();
    drop_listings();
    return -EIO;
}

// To be called before requests to the handheld. While the link counts as good it sends nothing and
// returns true; a break shows up in the request that follows. When false comes back, callers
// return -EINTR for a stop and -EIO otherwise.
bool HandheldFs::ensure_link() {
    if (stop_requested(app_.link)) return false;
    if (!lost_) return true;
    const std::int64_t now = app_.now_ms();
    // Reconnecting takes time and the program serves one request at a time, so within the pause
    // accesses fail at once instead of each waiting for its own attempt.
    if (now - last_reconnect_ms_ < kReconnectPauseMs) return false;
    last_reconnect_ms_ = now;
    // A probe comes first; the full connection is tried if the probe gets no answer.
    if (olink_probe(app_.link) != kOlinkOk && connect_handheld(app_) != kResultOk) {
        // The search ends at the slowest speed: the next try starts again at the saved one.
        olink_set_speed(app_.link, static_cast<std::uint16_t>(app_.config.speed_index), 0);
        return false;
    }
    // Cleared before start, so that a failure inside start is reported and marked as a new loss.
    // The pause is then counted from the end of that failed attempt.
    lost_ = false;
    if (start() != 0) {
        last_reconnect_ms_ = app_.now_ms();
        return false;
    }
    app_.log.emit_message(1, 1, "The handheld answers again.\n");
    return true;
}

// Makes the folder current on the handheld, which the requests for listing, receiving, sending and
// deleting rely on, as they pass bare names. Nothing is sent if it is current already. A negative
// reply is a link failure, a positive one a refusal, given as -ENOENT.
int HandheldFs::go_to(const Folder& folder) {
    if (at_ && *at_ == folder) return 0;
    if (!at_ || at_->drive != folder.drive) {
        // The position is unknown from here until the last request succeeds. If one fails halfway,
        // the next call starts again from the drive instead of trusting an old folder.
        at_.reset();
        // Drives count from 1 in this request: C is 3.
        const std::int16_t r = olink_select_drive(app_.link, static_cast<std::uint8_t>(folder.drive - 'A' + 1));
        if (r < 0) return lost_link();
        if (r != 0) return -ENOENT;
    }
    at_.reset();
    // The folder's path on its drive: "\\SURVEY\\DAY1", or "\\" for the root.
    std::string path = folder.text().substr(2);
    const std::int16_t r = olink_set_path(app_.link, path);
    if (r < 0) return lost_link();
    if (r != 0) return -ENOENT;
    at_ = folder;
    return 0;
}

// Called after changes on the handheld and after a lost link. Free space goes along with the
// listings, since a sent or deleted file changes both. Cached files stay: fetch compares them with
// the new listing.
void HandheldFs::drop_listings() {
    listings_.clear();
    free_.clear();
}

// On success out points into listings_, so it holds until drop_listings runs or the same folder is
// fetched again. Callers must not keep it across a request that can do either.
int HandheldFs::listing(const Folder& folder, const std::vector<RemoteDirEntry>*& out) {
    const std::string key = folder.text();
    const std::int64_t now = app_.now_ms();
    if (auto it = listings_.find(key); it != listings_.end() && now - it->second.fetched_ms < kListingKeepMs) {
        out = &it->second.entries;
        return 0;
    }
    if (!ensure_link()) return stop_requested(app_.link) ? -EINTR : -EIO;
    if (const int r = go_to(folder); r != 0) return r;
    // The first request, without room for entries, gets the count; the second fills a vector of
    // that size. A different count the second time means the replies can't be trusted to match,
    // and is handled as a lost link. An empty folder needs no second request.
    const std::int16_t n = olink_dir(app_.link, "*.*", {}, 0);
    if (n < 0) return lost_link();
    std::vector<RemoteDirEntry> entries(static_cast<std::size_t>(n));
    if (n > 0 && olink_dir(app_.link, "*.*", entries, static_cast<std::uint16_t>(n)) != n) return lost_link();
    // Only 8.3 names become names here: nothing that could climb out of a folder or of the cache.
    std::erase_if(entries, [](const RemoteDirEntry& e) { return !pc::is_83_name(e.name); });
    Listing& l = listings_[key];
    l.entries = std::move(entries);
    // The time is taken after the transfer, so a slow listing doesn't use up its own lifetime.
    l.fetched_ms = app_.now_ms();
    out = &l.entries;
    return 0;
}

// Walks the path from the drive down, matching each part without regard to case in its parent's
// listing. out.folder ends as the parent and out.name as the last part, even when that is a folder
// itself; for a drive alone the name is empty. With leaf_may_be_missing, "/c/survey/new.dat" gives
// folder C:\SURVEY, name NEW.DAT and no entry.
int HandheldFs::resolve(std::string_view path, Resolved& out, bool leaf_may_be_missing) {
    const std::vector<std::string> parts = components(path);
    out = Resolved{};
    if (parts.empty() || parts[0].size() != 1) return -ENOENT;
    const char drive = pc::ascii_upper(parts[0][0]);
    if (drive < 'A' || drive > 'Z' || drives_.find(drive) == std::string::npos) return -ENOENT;
    out.folder.drive = drive;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::vector<RemoteDirEntry>* entries = nullptr;
        if (const int r = listing(out.folder, entries); r != 0) return r;
        const auto found = std::find_if(entries->begin(), entries->end(), [&](const RemoteDirEntry& e) {
            return pc::equal_ignoring_case(e.name, parts[i]);
        });
        const bool last = i + 1 == parts.size();
        if (!last) {
            if (found == entries->end() || !(found->attributes & kRemoteDirAttribute)) return -ENOENT;
            // The handheld's own spelling is kept, so paths typed in different cases lead to the
            // same folder text and the same listing.
            out.folder.dirs.push_back(found->name);
            continue;
        }
        if (found != entries->end()) {
            out.name = found->name;
            // A copy, so the result outlives the listing it came from.
            out.entry = *found;
        } else {
            out.name = pc::ascii_upper(parts[i]);
            // Success without an entry means the file is still unsent here, or the caller allowed
            // it to be missing. Callers have to test out.entry before using it.
            if (pending(out.key()) == nullptr && !leaf_may_be_missing) return -ENOENT;
        }
    }
    return 0;
}

// Finds an open file whose local copy is ahead of the handheld. While there is one, that copy and
// not the listing gives the size and contents.
const HandheldFs::OpenFile* HandheldFs::pending(const std::string& key) const {
    for (const auto& [handle, f] : open_)
        if (f.key == key && (f.dirty || f.created)) return &f;
    return nullptr;
}

NodeInfo HandheldFs::info_of(const RemoteDirEntry& e) const {
    NodeInfo n;
    n.directory = (e.attributes & kRemoteDirAttribute) != 0;
    n.size = n.directory ? 0 : e.size;
    n.mtime = dos_time_to_host(e.date, e.time);
    n.read_only = (e.attributes & 0x01) != 0;
    return n;
}

// The root and the drives are answered from what start stored, without using the link.
int HandheldFs::getattr(std::string_view path, NodeInfo& out) {
    out = NodeInfo{};
    const std::vector<std::string> parts = components(path);
    if (parts.size() <= 1) {
        if (!parts.empty() && (parts[0].size() != 1 || drives_.find(pc::ascii_upper(parts[0][0])) == std::string::npos))
            return -ENOENT;
        out.directory = true;
        out.mtime = mounted_at_;
        return 0;
    }
    Resolved r;
    if (const int e = resolve(path, r, false); e != 0) return e;
    if (const OpenFile* f = pending(r.key())) {
        struct stat st {};
        if (::fstat(f->fd, &st) != 0) return -errno;
        out.size = static_cast<std::uint64_t>(st.st_size);
        out.mtime = f->mtime.value_or(st.st_mtime);
        return 0;
    }
    // The entry is there: resolve was told not to accept a missing leaf, and the one exception, a
    // pending file, has returned above.
    out = info_of(*r.entry);
    return 0;
}

int HandheldFs::list(std::string_view path, std::vector<std::pair<std::string, NodeInfo>>& out) {
    out.clear();
    const std::vector<std::string> parts = components(path);
    if (parts.empty()) {
        for (char d : drives_) out.emplace_back(std::string(1, d), NodeInfo{true, 0, mounted_at_, false});
        return 0;
    }
    Resolved r;
    if (const int e = resolve(path, r, false); e != 0) return e;
    Folder folder = r.folder;
    if (!r.name.empty()) {
        if (!r.entry || !(r.entry->attributes & kRemoteDirAttribute)) return -ENOTDIR;
        // resolve left the folder asked for as a name in its parent; it is added to get the folder
        // to list.
        folder.dirs.push_back(r.name);
    }
    const std::vector<RemoteDirEntry>* entries = nullptr;
    if (const int e = listing(folder, entries); e != 0) return e;
    for (const RemoteDirEntry& e : *entries) out.emplace_back(e.name, info_of(e));
    // Files made here and not yet sent are shown too, at their size here.
    for (const auto& open : open_) {
        const OpenFile& f = open.second;
        const auto shown = [&f](const auto& p) { return pc::equal_ignoring_case(p.first, f.name); };
        // A file already in the listing is skipped, so a name made here and meanwhile present on
        // the handheld doesn't show twice.
        if (!f.created || !(f.folder == folder) || std::any_of(out.begin(), out.end(), shown)) continue;
        struct stat st {};
        const std::uint64_t size = ::fstat(f.fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        out.emplace_back(f.name, NodeInfo{false, size, f.mtime.value_or(std::time(nullptr)), false});
    }
    return 0;
}

// Mirrors the handheld's tree below the cache folder: C:\SURVEY\X.DAT is kept at C/SURVEY/X.DAT.
// Upper case throughout gives one local file per remote one on a host that tells cases apart. A
// failure to make the folder is not returned; it shows when the file is opened or received.
std::string HandheldFs::local_path(const Folder& folder, const std::string& name, bool make_folder) {
    fs::path p = fs::path(cache_dir_) / std::string(1, folder.drive);
    for (const std::string& d : folder.dirs) p /= pc::ascii_upper(d);
    if (make_folder) {
        std::error_code ec;
        fs::create_directories(p, ec);
    }
    return (p / pc::ascii_upper(name)).string();
}

// Brings the handheld's file into the cache. r.entry must be set. A copy is reused if size, date
// and time all equal the listed ones and the local file still exists.
int HandheldFs::fetch(const Resolved& r) {
    const RemoteDirEntry& e = *r.entry;
    const std::string key = r.key();
    const std::string local = local_path(r.folder, r.name, true);
    if (auto it = cache_.find(key); it != cache_.end()) {
        if (it->second.size == e.size && it->second.date == e.date && it->second.time == e.time &&
            ::access(local.c_str(), F_OK) == 0)
            return 0;
        cache_.erase(it);
    }
    if (!ensure_link()) return stop_requested(app_.link) ? -EINTR : -EIO;
    if (const int g = go_to(r.folder); g != 0) return g;
    // The link library receives into the DOS current directory: the cache folder, for this file.
    const std::string folder = fs::path(local).parent_path().string();
    if (app_.dos().change_directory(folder) != 0) return -EIO;
    Watch watch(app_, "Receive", key, e.size);
    ReceiveOptions options;
    options.expected_size = e.size;
    options.stamp = ReceiveOptions::Stamp{e.date, e.time};
    const std::int16_t result = olink_receive_file(app_.link, r.name, options);
    // Goes back before the result is looked at, so each outcome leaves the program in its own
    // directory.
    app_.dos().change_directory(home_dir_);
    if (result == kReceiveOk) {
        watch.done();
        cache_[key] = Cached{e.size, e.date, e.time};
        return 0;
    }
    if (refused_by_handheld(app_.link, result)) {
        watch.failed("the handheld refused it (status " + std::to_string(result) + ")");
        // The refusal shows that the listing may be out of date, so the next lookup asks the
        // handheld again.
        drop_listings();
        return result == 1 ? -ENOENT : -EIO;
    }
    switch (result) {
    case kReceiveLinkFailed:
        watch.failed("Communications Failure (" + describe_failure(app_.link.last_failure) + ")");
        return lost_link();
    case kReceiveEsc: watch.failed("interrupted"); return -EINTR;
    case kReceiveSizeMismatch:
        watch.failed("it changed on the handheld while it was read");
        drop_listings();
        return -EIO;
    default: {
        const int err = app_.dos().last_host_error();
        watch.failed(std::string("Unable to write the cache file") +
                     (err ? std::string(" (") + std::strerror(err) + ")" : ""));
        return err == ENOSPC ? -ENOSPC : -EIO;
    }
    }
}

// Fills in the names and makes the cache folder; the caller still has to open the descriptor and
// set the flags.
HandheldFs::OpenFile HandheldFs::cached_file(const Resolved& r) {
    OpenFile f;
    f.key = r.key();
    f.folder = r.folder;
    f.name = r.name;
    f.local = local_path(r.folder, r.name, true);
    return f;
}

// Takes over the file with its descriptor, which release closes. Handles count upwards and are not
// given out again after release.
std::uint64_t HandheldFs::keep_open(OpenFile f) {
    const std::uint64_t handle = next_handle_++;
    open_.emplace(handle, std::move(f));
    return handle;
}

HandheldFs::OpenFile* HandheldFs::open_file(std::uint64_t handle) {
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
}

// Prepares the local copy and gives a handle to it. Folders are refused, and so is writing to a
// file the handheld marks read-only. No handle is kept if a step fails.
int HandheldFs::open(std::string_view path, bool write, bool truncate, std::uint64_t& handle) {
    Resolved r;
    if (const int e = resolve(path, r, false); e != 0) return e;
    if (r.name.empty()) return -EISDIR;
    OpenFile f = cached_file(r);
    f.writable = write;
    // A second handle on a file that was made here also has to count as not yet on the handheld.
    if (const OpenFile* p = pending(f.key)) f.created = p->created;
    if (r.entry) {
        if (r.entry->attributes & kRemoteDirAttribute) return -EISDIR;
        if (write && (r.entry->attributes & 0x01)) return -EACCES;
    }
    // With unsent changes here the download is skipped, as it would overwrite them. It is also
    // skipped when the file is to be emptied, since the contents would be thrown away.
    const bool have_local = pending(f.key) != nullptr;
    if (!have_local && !(write && truncate)) {
        if (!r.entry) return -ENOENT;
        if (const int e = fetch(r); e != 0) return e;
    }
    int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW;
    if (write && truncate) flags |= O_CREAT | O_TRUNC;
    f.fd = ::open(f.local.c_str(), flags, 0600);
    if (f.fd < 0) return -errno;
    if (write && truncate) {
        cache_.erase(f.key);  // the copy here no longer is the handheld's
        f.dirty = true;
    }
    handle = keep_open(std::move(f));
    return 0;
}

// Makes the file in the cache alone; the handheld hears of it when it is sent. It is marked dirty
// at once, so that a file closed without a single write is still sent, empty, by release.
int HandheldFs::create(std::string_view path, std::uint64_t& handle) {
    Resolved r;
    if (const int e = resolve(path, r, true); e != 0) return e;
    if (r.name.empty()) return -EISDIR;
    // A name that is there already (on the handheld, or made here) is opened and emptied.
    if (r.entry || pending(r.key()) != nullptr) return open(path, true, true, handle);
    if (const int e = check_new_name(components(path).back()); e != 0) return e;
    OpenFile f = cached_file(r);
    f.writable = true;
    f.dirty = true;
    f.created = true;
    f.fd = ::open(f.local.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f.fd < 0) return -errno;
    cache_.erase(f.key);
    handle = keep_open(std::move(f));
    return 0;
}

// Returns the bytes read, fewer than asked for near the end of the file and 0 beyond it.
int HandheldFs::read(std::uint64_t handle, std::span<char> into, off_t offset) {
    OpenFile* f = open_file(handle);
    if (!f) return -EBADF;
    const ssize_t n = ::pread(f->fd, into.data(), into.size(), offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int HandheldFs::write(std::uint64_t handle, std::span<const char> from, off_t offset) {
    OpenFile* f = open_file(handle);
    if (!f) return -EBADF;
    // The largest end allowed is 4294967295: at offset 4294967290 five bytes pass and six give
    // -EFBIG.
    if (!f->writable) return -EBADF;
    // A DOS file holds at most 4 GB - 1.
    if (static_cast<std::uint64_t>(offset) + from.size() > 0xFFFFFFFFull) return -EFBIG;
    const ssize_t n = ::pwrite(f->fd, from.data(), from.size(), offset);
    if (n < 0) return -errno;
    f->dirty = true;
    f->wrote = true;
    // The copy no longer matches what the handheld lists. Leaving the record would let fetch take
    // the changed copy for the handheld's file.
    cache_.erase(f->key);
    return static_cast<int>(n);
}

// With a handle just the local copy changes, to be sent later by flush or release. Without one, a
// handle is opened for the duration; at size 0 it opens with truncation, which saves the download.
int HandheldFs::truncate(std::string_view path, std::optional<std::uint64_t> handle, off_t size) {
    if (size < 0) return -EINVAL;
    if (static_cast<std::uint64_t>(size) > 0xFFFFFFFFull) return -EFBIG;
    if (handle) {
        OpenFile* f = open_file(*handle);
        if (!f || !f->writable) return -EBADF;
        if (::ftruncate(f->fd, size) != 0) return -errno;
        f->dirty = true;
        f->wrote = true;
        cache_.erase(f->key);
        return 0;
    }
    // A truncate by name: the file is changed here and sent at once.
    std::uint64_t h = 0;
    if (const int e = open(path, true, size == 0, h); e != 0) return e;
    int r = truncate(path, h, size);
    // The result comes from flush, because release returns 0 even if its own send fails. A failed
    // flush marks the file refused, so release doesn't try a second time.
    if (r == 0) r = flush(h);
    release(h);
    return r;
}

// Sends the local copy whole under its name in its folder, with f.fd still open for the size.
// dirty and created are cleared on success alone, so after a failure the file still counts as
// pending.
int HandheldFs::send(OpenFile& f) {
    if (!ensure_link()) return stop_requested(app_.link) ? -EINTR : -EIO;
    if (const int g = go_to(f.folder); g != 0) return g;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return -errno;
    // A time to send the file with: the handheld dates a file it is sent by its clock, so its
    // clock is set to that time for the transfer and set right again after it.
    pc::Dos& dos = app_.dos();
    std::int64_t shift = 0;
    if (f.mtime) {
        std::tm local{};
        localtime_r(&*f.mtime, &local);
        // localtime_r gives the wall-clock fields and timegm counts them as they stand, which
        // yields seconds in local time, the measure the DOS clock uses.
        const std::int64_t wanted = static_cast<std::int64_t>(timegm(&local));
        shift = wanted - dos.local_seconds();
        dos.set_local_seconds(wanted);
        if (olink_set_date(app_.link) != 0 || olink_set_time(app_.link) != 0) {
            dos.set_local_seconds(dos.local_seconds() - shift);
            olink_set_date(app_.link);
            olink_set_time(app_.link);
            return -EIO;
        }
    }
    std::int16_t result = kSendOk;
    {
        Watch watch(app_, "Transmit", f.key, static_cast<std::uint64_t>(st.st_size));
        result = olink_send_file(app_.link, f.local, f.name);
        if (result == kSendOk) watch.done();
        else if (result == kSendLinkFailed)
            watch.failed("Communications Failure (" + describe_failure(app_.link.last_failure) + ")");
        else if (result == kSendRemoteStatus) watch.failed("Remote Ostra unable to create or write file");
        else if (result == kSendEsc) watch.failed("interrupted");
        else watch.failed("Unable to read the cache file");
    }
    if (shift != 0) {
        // Taking the shift off again, instead of restoring a saved time, keeps the time the
        // transfer took. With the clock at 1000 and 400 wanted the shift is -600; if it reads 405
        // afterwards, it is set to 1005.
        dos.set_local_seconds(dos.local_seconds() - shift);
        olink_set_date(app_.link);
        olink_set_time(app_.link);
    }
    // Done whatever the result, since even a failed transfer may have changed the folder. It also
    // makes the free space asked for below a fresh figure.
    drop_listings();
    switch (result) {
    case kSendOk: break;
    case kSendLinkFailed: return lost_link();
    case kSendEsc: return -EINTR;
    // The status doesn't say why the handheld refused. Less free space than the file needs is
    // reported as a full disk, anything else as access denied.
    case kSendRemoteStatus: {
        std::uint64_t free = 0;
        if (free_bytes(std::string(1, f.folder.drive), free) == 0 && free < static_cast<std::uint64_t>(st.st_size))
            return -ENOSPC;
        return -EACCES;
    }
    default: return -EIO;
    }
    f.dirty = false;
    f.created = false;
    // What the handheld now lists for the file is what the copy here is.
    const std::vector<RemoteDirEntry>* entries = nullptr;
    // The handheld's own date and time go into the cache record, so the next open finds a match
    // and needs no download. If the listing fails or the size differs, no record is made and the
    // file is fetched again when needed.
    if (listing(f.folder, entries) == 0) {
        const auto it = std::find_if(entries->begin(), entries->end(),
                                     [&](const RemoteDirEntry& e) { return pc::equal_ignoring_case(e.name, f.name); });
        if (it != entries->end() && it->size == static_cast<std::uint64_t>(st.st_size))
            cache_[f.key] = Cached{it->size, it->date, it->time};
    }
    return 0;
}

// Sends a written file while its caller can still be told of a failure. After a failure the
// refused mark keeps release from repeating the same transfer.
int HandheldFs::flush(std::uint64_t handle) {
    OpenFile* f = open_file(handle);
    if (!f) return -EBADF;
    // A file that was just created or emptied, with nothing written yet, waits for release.
    // Otherwise an empty file would be sent ahead of the real contents.
    if (!f->dirty || !f->wrote) return 0;
    const int r = send(*f);
    if (r != 0) {
        cache_.erase(f->key);
        f->refused = true;
    }
    return r;
}

// Last chance to send, for files flush left alone. The send comes before the close, because it
// reads the size from the descriptor. A failed send doesn't change the result.
int HandheldFs::release(std::uint64_t handle) {
    const auto it = open_.find(handle);
    if (it == open_.end()) return -EBADF;
    OpenFile& f = it->second;
    if (f.dirty && !f.refused && send(f) != 0) cache_.erase(f.key);
    // A copy that never reached the handheld is not the handheld's file: it goes.
    const bool unsent = f.dirty;
    if (f.fd >= 0) ::close(f.fd);
    // Copied out first, because erasing the entry destroys f.
    const std::string key = f.key, local = f.local;
    open_.erase(it);
    // Another open handle may still hold unsent changes in the same local file; then the file
    // stays for that one.
    if (unsent && pending(key) == nullptr) {
        cache_.erase(key);
        ::unlink(local.c_str());
    }
    return 0;
}

// Deletes on the handheld first and removes the local copy and its record once that has succeeded,
// so a refused delete leaves the cache as it was.
int HandheldFs::unlink(std::string_view path) {
    Resolved r;
    if (const int e = resolve(path, r, false); e != 0) return e;
    if (r.name.empty() || (r.entry && (r.entry->attributes & kRemoteDirAttribute))) return -EISDIR;
    if (!r.entry) return -ENOENT;  // made here and not yet sent: nothing on the handheld
    if (!ensure_link()) return stop_requested(app_.link) ? -EINTR : -EIO;
    if (const int g = go_to(r.folder); g != 0) return g;
    const std::int16_t s = olink_delete(app_.link, r.name);
    drop_listings();
    if (s < 0) return lost_link();
    if (s != 0) {
        app_.log.emitf(1, 1, "ERROR: Delete %s - Unable to delete file.\n", r.key().c_str());
        return s == 2 ? -ENOENT : -EACCES;
    }
    app_.log.emitf(1, 1, "Delete %s\n", r.key().c_str());
    cache_.erase(r.key());
    ::unlink(local_path(r.folder, r.name, false).c_str());
    return 0;
}

// The drive is the path's first part if that is one letter; otherwise it is the drive the handheld
// started on. Figures are kept for as long as listings are.
int HandheldFs::free_bytes(std::string_view path, std::uint64_t& out) {
    const std::vector<std::string> parts = components(path);
    char drive = started_at_ ? started_at_->drive : (drives_.empty() ? 'C' : drives_[0]);
    if (!parts.empty() && parts[0].size() == 1) drive = pc::ascii_upper(parts[0][0]);
    if (drives_.find(drive) == std::string::npos) return -ENOENT;
    const std::int64_t now = app_.now_ms();
    if (auto it = free_.find(drive); it != free_.end() && now - it->second.second < kListingKeepMs) {
        out = it->second.first;
        return 0;
    }
    if (!ensure_link()) return stop_requested(app_.link) ? -EINTR : -EIO;
    const std::int32_t bytes = olink_free_space(app_.link, static_cast<std::uint8_t>(drive - 'A'));
    // Of the negative values -1 alone means failure. Others are large sizes in a signed type:
    // 3221225472 bytes arrive as -1073741824, and the cast to unsigned restores them.
    if (bytes == -1) return lost_link();
    out = static_cast<std::uint32_t>(bytes);
    free_[drive] = {out, now};
    return 0;
}

// Sets the time of a file that is still to be sent. For a file already on the handheld it succeeds
// if the time asked for is the one it has, and otherwise returns -ENOTSUP.
int HandheldFs::set_time(std::string_view path, std::optional<std::uint64_t> handle, std::optional<std::time_t> mtime) {
    Resolved r;
    if (const int e = resolve(path, r, false); e != 0) return e;
    OpenFile* f = handle ? open_file(*handle) : nullptr;
    // Without a handle, or with one for another file, an open file with unsent changes is looked
    // up by its path.
    if (!f || f->key != r.key()) {
        for (auto& [h, o] : open_)
            if (o.key == r.key() && (o.dirty || o.created)) f = &o;
    }
    if (f && (f->dirty || f->created)) {
        // Still to be sent: it goes with that time (or the handheld's "now").
        f->mtime = mtime;
        return 0;
    }
    if (!r.entry) return -ENOENT;
    if (r.entry->attributes & kRemoteDirAttribute) return mtime ? -ENOTSUP : 0;
    // A file on the handheld keeps the time it was written with: only that time is taken.
    if (mtime) {
        std::tm t{};
        localtime_r(&*mtime, &t);
        // Compared to the minute, with the seconds masked off on both sides: 11:17:30 is 0x5A2F
        // and becomes 0x5A20, so 11:17:05 on the same day is accepted as equal.
        const std::uint16_t minute_time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5));
        if (packed_date(t) == r.entry->date && minute_time == (r.entry->time & 0xFFE0)) return 0;
    }
    return -ENOTSUP;
}

}  // namespace ostrxfr::mount
