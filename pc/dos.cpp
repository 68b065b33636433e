// DOS services: files, directory search, drives and directories, memory, environment.
#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <new>
#include <stdexcept>

#include "pc/dos_impl.h"
#include "pc/dos_names.h"

namespace pc {

namespace {

// Host files when none are given: nothing exists, nothing can be made.
class NoHostFiles final : public HostFiles {
public:
    HostFileInfo status(const std::string&, bool) override { return {}; }
    std::optional<std::string> real_path(const std::string&) override { return std::nullopt; }
    // Empties the list before failing, so a caller that reuses its vector sees no names left from
    // an earlier listing.
    int list(const std::string&, std::vector<std::string>& names) override {
        names.clear();
        return -kDosPathNotFound;
    }
    // A slash even though nothing exists: Dos::current_directory() drops the first character of
    // the native directory, and substr(1) on an empty string would throw.
    std::string current_directory() override { return "/"; }
    std::optional<std::uint64_t> free_space(const std::string&) override { return std::nullopt; }
    int open(const std::string&, OpenMode) override { return -kDosFileNotFound; }
    int create(const std::string&) override { return -kDosPathNotFound; }
    int create_new(const std::string&) override { return -kDosPathNotFound; }
    int read(int, std::span<std::uint8_t>) override { return -kDosBadHandle; }
    int write(int, std::span<const std::uint8_t>) override { return -kDosBadHandle; }
    int truncate_at_position(int) override { return -kDosBadHandle; }
    std::int64_t seek(int, std::int64_t, SeekFrom) override { return -kDosBadHandle; }
    std::int64_t size(int) override { return -kDosBadHandle; }
    int close(int) override { return -kDosBadHandle; }
    int remove(const std::string&) override { return -kDosFileNotFound; }
    int rename(const std::string&, const std::string&) override { return -kDosFileNotFound; }
    int set_modified(int, std::int64_t) override { return -kDosBadHandle; }
    int last_error() const override { return ENOENT; }
};

// Characters that no DOS file name holds.
bool valid_new_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The cast keeps bytes from 0x80 up out of the control-character test; as a signed char they
    // would be negative and so less than 0x20.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '*' || c == '?') return false;
    return true;
}

// Derives the DOS attributes from the host's entry: a leading dot counts as hidden, and a
// directory without write permission is not marked read-only. The system bit is not set here.
std::uint8_t attributes_of(std::string_view name, const HostFileInfo& info) {
    std::uint8_t a = 0;
    if (info.kind == HostFileKind::Directory) a |= kAttrDirectory;
    else if (!info.writable) a |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.') a |= kAttrHidden;
    return a;
}

// Host modification time as the DOS packed date and time (clamped to 1980..2107).
void pack_time(std::time_t t, std::uint16_t& date, std::uint16_t& time) {
    // tm_year counts from 1900, so 80 is 1980, the first year the packed date can hold. Earlier
    // times, and those localtime_r cannot convert, become 1 January 1980, 00:00.
    std::tm tm{};
    if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    // The year field has 7 bits, so 1980 + 127 = 2107 is the last year; later times become 31
    // December 2107, 23:59:58.
    if (tm.tm_year > 207) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    // Year, month and day take 7, 4 and 5 bits. 1 January 2025 gives (45 << 9) | (1 << 5) | 1 =
    // 0x5A21.
    date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // Seconds are stored in steps of two, so 12:30:45 keeps 22 and reads back as 12:30:44. The
    // min() holds a leap second (60) at 59, which packs as 29.
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (std::min(tm.tm_sec, 59) / 2));
}

}  // namespace

// ---- MemoryBlock ----

MemoryBlock::MemoryBlock(std::size_t bytes, std::shared_ptr<std::size_t> in_use)
    : data_(bytes), in_use_(std::move(in_use)) {
    // Counted in the body, after the storage exists: if the allocation throws, the shared count is
    // left as it was.
    if (in_use_) *in_use_ += data_.size();
}

MemoryBlock::~MemoryBlock() {
    if (in_use_) *in_use_ -= data_.size();
}

// The count does not change on a move, because the bytes only change owner. The source gives up
// its counter pointer, so its destructor subtracts nothing.
MemoryBlock::MemoryBlock(MemoryBlock&& o) noexcept : data_(std::move(o.data_)), in_use_(std::move(o.in_use_)) {
    o.data_.clear();
    o.in_use_.reset();
}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& o) noexcept {
    if (this != &o) {
        // The bytes held until now leave the count before data_ is replaced, while their size is
        // still known. Moving a 300-byte block onto a 100-byte one takes the count from 400 to
        // 300.
        if (in_use_) *in_use_ -= data_.size();
        data_ = std::move(o.data_);
        in_use_ = std::move(o.in_use_);
        o.data_.clear();
        o.in_use_.reset();
    }
    return *this;
}

// ---- Dos ----

Dos::Impl::Impl(const Clock& c) : clock(c), files(std::make_shared<NoHostFiles>()) {}

// Closes the host files that the program left open, through the same HostFiles that opened them.
Dos::Impl::~Impl() {
    for (auto& [handle, file] : open_files) files->close(file.fd);
}

Dos::Dos(const Clock& clock) : impl_(std::make_shared<Impl>(clock)) {}

// Maps a letter of either case to a host folder, A being drive 0; other characters are ignored.
// Mapping a drive again puts its current directory back to the root, since the old one may not
// exist in the new folder.
void Dos::map_drive(char letter, std::string host_folder) {
    if (!std::isalpha(static_cast<unsigned char>(letter))) return;
    const int drive = ascii_upper(letter) - 'A';
    impl_->drives[drive] = std::move(host_folder);
    impl_->cwd[drive].clear();
}

void Dos::set_native(bool native) {
    impl_->native = native;
    // The directory is taken once, from the HostFiles in use at this moment; files given later
    // through use_files() do not change it.
    if (native) impl_->native_cwd = impl_->files->current_directory();
}

void Dos::use_files(std::shared_ptr<HostFiles> files) {
    // Open descriptors belong to the old HostFiles, so they are closed there before it is
    // replaced. Handles the program still holds then answer kDosBadHandle. A null argument brings
    // back the empty file system.
    for (auto& [handle, file] : impl_->open_files) impl_->files->close(file.fd);
    impl_->open_files.clear();
    impl_->files = files ? std::move(files) : std::make_shared<NoHostFiles>();
}

// Takes effect at the next allocate(); blocks already handed out stay valid even if they exceed
// the new limit. No value means no limit.
void Dos::set_memory_limit(std::optional<std::size_t> bytes) { impl_->memory_limit = bytes; }

// ---- files ----

int Dos::Impl::host_failed(int result) {
    // Keeps the host's error at once, before another host call can replace it, and passes the
    // result through unchanged. Successes leave the previous error in place.
    if (result < 0) last_errno = files->last_error();
    return result;
}

int Dos::Impl::add_handle(int fd, OpenMode mode) {
    // Takes the lowest free number from kFirstHandle up, as DOS does, so a closed handle's number
    // is given out again.
    int handle = kFirstHandle;
    while (open_files.count(handle)) ++handle;
    open_files[handle] = OpenFile{fd, mode};
    return handle;
}

int Dos::open(std::string_view path, OpenMode mode) {
    DosTarget t;
    if (int r = impl_->resolve(path, t); r < 0) {
        impl_->last_errno = ENOENT;  // a folder on the way is missing
        return r;
    }
    if (!t.exists) {
        impl_->last_errno = ENOENT;
        return -kDosFileNotFound;
    }
    if (t.info.kind != HostFileKind::Regular) return -kDosAccessDenied;  // directories, devices, pipes
    // The limit is checked before the host is asked, so a refused open leaves no descriptor behind
    // that would have to be closed.
    if (impl_->open_files.size() >= kMaxOpenFiles) return -kDosTooManyFiles;
    const int fd = impl_->host_failed(impl_->files->open(t.host, mode));
    if (fd < 0) return fd;
    return impl_->add_handle(fd, mode);
}

int Dos::create(std::string_view path) {
    DosTarget t;
    if (int r = impl_->resolve(path, t); r < 0) {
        impl_->last_errno = ENOENT;  // a folder on the way is missing
        return r;
    }
    if (t.exists) {
        if (t.info.kind != HostFileKind::Regular || !t.info.writable) {  // read-only, or not a file
            impl_->last_errno = EACCES;
            return -kDosAccessDenied;
        }
    } else {
        // Only a name that is about to be made is checked; an existing entry is accepted under the
        // name it has. If there were no slash, npos + 1 would wrap to 0 and the whole string would
        // be checked.
        const std::size_t slash = t.host.rfind('/');
        if (!valid_new_name(std::string_view(t.host).substr(slash + 1))) return -kDosPathNotFound;
    }
    if (impl_->open_files.size() >= kMaxOpenFiles) return -kDosTooManyFiles;
    const int fd = impl_->host_failed(impl_->files->create(t.host));
    if (fd < 0) return fd;
    return impl_->add_handle(fd, OpenMode::ReadWrite);
}

int Dos::create_new(std::string_view path) {
    DosTarget t;
    if (int r = impl_->resolve(path, t); r < 0) {
        impl_->last_errno = ENOENT;  // a folder on the way is missing
        return r;
    }
    // The second look is at the entry itself, without following a link: a symlink whose target is
    // gone still occupies the name.
    if (t.exists || impl_->files->status(t.host, false).exists()) {
        impl_->last_errno = EEXIST;
        return -kDosFileExists;
    }
    const std::size_t slash = t.host.rfind('/');
    if (!valid_new_name(std::string_view(t.host).substr(slash + 1))) return -kDosPathNotFound;
    if (impl_->open_files.size() >= kMaxOpenFiles) return -kDosTooManyFiles;
    const int fd = impl_->host_failed(impl_->files->create_new(t.host));
    if (fd < 0) return fd;
    return impl_->add_handle(fd, OpenMode::ReadWrite);
}

int Dos::read(int handle, std::span<std::uint8_t> into) {
    const auto it = impl_->open_files.find(handle);
    if (it == impl_->open_files.end()) return -kDosBadHandle;
    // The mode given at the open is enforced here, before the host is reached; write() does the
    // same for handles opened for reading.
    if (it->second.mode == OpenMode::Write) return -kDosAccessDenied;
    return impl_->files->read(it->second.fd, into);
}

int Dos::write(int handle, std::span<const std::uint8_t> from) {
    const auto it = impl_->open_files.find(handle);
    if (it == impl_->open_files.end()) return -kDosBadHandle;
    if (it->second.mode == OpenMode::Read) return -kDosAccessDenied;
    // A DOS write of zero bytes sets the file's length to the current position, cutting it off or
    // extending it.
    if (from.empty()) return impl_->files->truncate_at_position(it->second.fd);
    const int put = impl_->files->write(it->second.fd, from);
    // A short count also records the host's error, since a full disk can show itself as fewer
    // bytes written rather than as a negative result. The INT_MAX bound is there because the count
    // is returned as an int.
    if (put < static_cast<int>(std::min<std::size_t>(from.size(), INT_MAX)))
        impl_->last_errno = impl_->files->last_error();
    return put;
}

std::int64_t Dos::seek(int handle, std::int64_t offset, SeekFrom from) {
    const auto it = impl_->open_files.find(handle);
    if (it == impl_->open_files.end()) return -kDosBadHandle;
    return impl_->files->seek(it->second.fd, offset, from);
}

std::int64_t Dos::file_size(int handle) {
    const auto it = impl_->open_files.find(handle);
    if (it == impl_->open_files.end()) return -kDosBadHandle;
    return impl_->files->size(it->second.fd);
}

// Unpacks the fields that pack_time() builds, as local time: 0x5A21 gives year 125 since 1900,
// month 0 and day 1, which is 1 January 2025.
int Dos::set_file_time(int handle, std::uint16_t date, std::uint16_t time) {
    const auto it = impl_->open_files.find(handle);
    if (it == impl_->open_files.end()) return -kDosBadHandle;
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    // Lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    // The bit fields can hold more than a calendar does: a month field of 0 becomes -1, and a
    // seconds field of 30 or 31 becomes 60 or 62. Such values are refused here, as mktime would
    // carry them over into another date.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return -kDosInvalidFunction;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return -kDosInvalidFunction;
    return impl_->files->set_modified(it->second.fd, t);
}

int Dos::close(int handle) {
    const auto it = impl_->open_files.find(handle);
    if (it == impl_->open_files.end()) return -kDosBadHandle;
    const int r = impl_->host_failed(impl_->files->close(it->second.fd));
    // The handle is given up even when the host's close fails, so a program cannot close it a
    // second time; the failure is still returned.
    impl_->open_files.erase(it);
    return r;
}

int Dos::remove(std::string_view path) {
    DosTarget t;
    if (int r = impl_->resolve(path, t); r < 0) return r;
    // Looks at the entry itself as well as at what it resolves to. A link whose target is gone can
    // thus be deleted, while a link to a directory is refused like a directory.
    const HostFileInfo link = impl_->files->status(t.host, false);
    if (!link.exists()) return -kDosFileNotFound;
    if (link.kind == HostFileKind::Directory || (t.exists && t.info.kind == HostFileKind::Directory))
        return -kDosAccessDenied;
    if (t.exists && !t.info.writable) return -kDosAccessDenied;  // read-only
    return impl_->files->remove(t.host);
}

int Dos::rename(std::string_view from, std::string_view to) {
    DosTarget a, b;
    if (int r = impl_->resolve(from, a); r < 0) return r;
    if (!a.exists) return -kDosFileNotFound;
    if (int r = impl_->resolve(to, b); r < 0) return r;
    if (a.drive != b.drive || a.native != b.native) return -kDosNotSameDevice;
    const std::size_t slash = b.host.rfind('/');
    const std::string_view new_name = std::string_view(b.host).substr(slash + 1);
    // The target may exist only as the source itself (a change of case).
    const bool same = b.exists && a.info.device == b.info.device && a.info.inode == b.info.inode;
    if (b.exists && !same) return -kDosAccessDenied;
    std::string target = b.host;
    if (same) {
        // Keep the name as given: the resolver matched it to the existing entry.
        std::string_view rest = to;
        // The drive prefix goes first, so that "C:NEW.TXT" yields "NEW.TXT" although it holds no
        // slash.
        Impl::split_drive(rest);
        const std::size_t cut = rest.find_last_of("\\/");
        const std::string given(cut == std::string_view::npos ? rest : rest.substr(cut + 1));
        // For "a.txt" renamed to "A.TXT", b.host still ends in "a.txt"; joining its folder with
        // the given name makes the change of case reach the host. If the result equals the source,
        // there is nothing to do.
        target = b.host.substr(0, slash + 1) + given;
        if (target == a.host) return 0;
    } else if (!valid_new_name(new_name)) {
        return -kDosPathNotFound;
    }
    return impl_->files->rename(a.host, target);
}

// Unlike rename(), puts the source in the place of an existing target, provided that target is a
// regular, writable file and not a symlink. Both paths must lie on the same drive.
int Dos::replace(std::string_view from, std::string_view to) {
    DosTarget a, b;
    if (int r = impl_->resolve(from, a); r < 0) return r;
    if (!a.exists || a.info.kind != HostFileKind::Regular) return -kDosFileNotFound;
    if (int r = impl_->resolve(to, b); r < 0) return r;
    if (a.drive != b.drive || a.native != b.native) return -kDosNotSameDevice;
    const HostFileInfo there = impl_->files->status(b.host, false);
    if (there.exists()) {
        if (there.kind != HostFileKind::Regular || there.symlink) {
            // DOS has one code for these refusals, so last_host_error() is what tells a link, a
            // directory and a device apart.
            impl_->last_errno = there.symlink ? ELOOP : there.kind == HostFileKind::Directory ? EISDIR : ENODEV;
            return -kDosAccessDenied;
        }
        if (!there.writable) {
            impl_->last_errno = EACCES;
            return -kDosAccessDenied;
        }
    } else {
        const std::size_t slash = b.host.rfind('/');
        if (!valid_new_name(std::string_view(b.host).substr(slash + 1))) return -kDosPathNotFound;
    }
    // A rename replaces the entry itself: a symlink put there since the check is replaced,
    // never followed.
    return impl_->host_failed(impl_->files->rename(a.host, b.host));
}

int Dos::last_host_error() const { return impl_->last_errno; }

// Returns the host path even if nothing exists there yet; an empty string means that the path
// could not be resolved.
std::string Dos::host_path(std::string_view path) const {
    DosTarget t;
    if (impl_->resolve(path, t) < 0) return {};
    return t.host;
}

// ---- directory search ----

int Dos::find_first(std::string_view pattern, std::uint8_t attributes, FindState& state, FindData& out) {
    // Does the whole search at once and stores the sorted matches in `state`, from which
    // find_next() then serves them. Files made or deleted between two calls therefore neither
    // shift nor repeat an entry.
    state = FindState{};
    std::string_view rest = pattern;
    const int drive = Impl::split_drive(rest);
    const std::size_t cut = rest.find_last_of("\\/");
    // The folder keeps its drive and its trailing separator: "C:\*.DAT" splits into "C:\" and
    // "*.DAT", "C:*.DAT" into "C:" and "*.DAT". Without the separator the root would be mistaken
    // for the drive's current directory. A bare "*.DAT" searches ".".
    std::string dir = drive >= 0 ? std::string(pattern.substr(0, 2)) : std::string();
    std::string_view mask = rest;
    if (cut != std::string_view::npos) {
        dir += std::string(rest.substr(0, cut + 1));
        mask = rest.substr(cut + 1);
    }
    if (mask.empty()) return -kDosNoMoreFiles;

    DosTarget t;
    if (int r = impl_->resolve(dir.empty() ? std::string_view(".") : std::string_view(dir), t); r < 0) return r;
    if (!t.exists || t.info.kind != HostFileKind::Directory) return -kDosPathNotFound;

    HostFiles& files = *impl_->files;
    std::vector<std::string> names;
    if (int r = files.list(t.host, names); r < 0) return r;
    // An entry is found when its hidden, system and directory bits are all asked for.
    const std::uint8_t allowed = attributes & (kAttrHidden | kAttrSystem | kAttrDirectory);
    // A search for the volume label alone matches no file, so it ends in kDosNoMoreFiles. With
    // other bits set as well, it runs as an ordinary search.
    const bool volume_only = attributes == kAttrVolume;
    for (const std::string& name : names) {
        if (volume_only) continue;
        if (!dos_wildcard_match(mask, name)) continue;
        const std::string host = t.host == "/" ? "/" + name : t.host + "/" + name;
        const HostFileInfo link = files.status(host, false);
        if (!link.exists()) continue;
        if (link.symlink) {
            const std::optional<std::string> real = files.real_path(host);
            if (!real) continue;
            const std::string& r = *real;
            // The real path must be the drive's root or lie below it. The test for a slash after
            // the prefix keeps "/srv/cd" from passing as part of "/srv/c"; a root of "/" already
            // ends in the slash and is let through. Native paths have no such bound.
            if (!t.native && !(r == t.root || (r.size() > t.root.size() && r.compare(0, t.root.size(), t.root) == 0 &&
                                               (t.root == "/" || r[t.root.size()] == '/'))))
                continue;  // leaves the drive
        }
        // Follows links, so that a linked file is listed with the kind, size and time of its
        // target.
        const HostFileInfo st = files.status(host, true);
        if (st.kind != HostFileKind::Directory && st.kind != HostFileKind::Regular) continue;
        FindData f;
        f.name = name;
        f.attributes = attributes_of(name, st);
        // Drops an entry that has a bit the caller did not ask for: with attributes 0, ".profile"
        // and directories are left out. Read-only is not part of the test, so such files are found
        // regardless.
        if ((f.attributes & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~allowed) != 0) continue;
        pack_time(static_cast<std::time_t>(st.modified), f.date, f.time);
        // The size field has 32 bits; a 5 GiB file is shown as 4294967295 bytes instead of
        // wrapping round to 1 GiB.
        f.size = st.kind == HostFileKind::Directory
                     ? 0
                     : static_cast<std::uint32_t>(std::min<std::int64_t>(st.size, 0xFFFFFFFF));
        state.matches.push_back(std::move(f));
    }
    std::sort(state.matches.begin(), state.matches.end(),
              [](const FindData& x, const FindData& y) { return x.name < y.name; });
    return find_next(state, out);
}

int Dos::find_next(FindState& state, FindData& out) {
    // At the end `out` is left untouched, and further calls give the same answer.
    if (state.next >= state.matches.size()) return -kDosNoMoreFiles;
    out = state.matches[state.next++];
    return 0;
}

// ---- drives and directories ----

int Dos::current_drive() const { return impl_->current_drive; }

int Dos::set_current_drive(int drive) {
    if (!impl_->drive_valid(drive)) return -kDosInvalidDrive;
    impl_->current_drive = drive;
    // Success is the number of drive letters, as DOS reports it, and not 0; callers have to test
    // for a negative result.
    return 26;  // LASTDRIVE=Z
}

// Gives the directory without drive letter or leading backslash, so the root, like a drive with no
// directory recorded, is an empty string. A native "/home/x" becomes "home\x". A folder mapped to
// the native drive's letter takes precedence.
std::string Dos::current_directory(int drive) const {
    drive = impl_->drive_or_current(drive);
    std::string out;
    if (impl_->native && drive == kNativeDrive && !impl_->drives.count(drive)) {
        out = impl_->native_cwd.substr(1);
        std::replace(out.begin(), out.end(), '/', '\\');
        return out;
    }
    const auto it = impl_->cwd.find(drive);
    if (it == impl_->cwd.end()) return out;
    for (const std::string& name : it->second) {
        if (!out.empty()) out += '\\';
        out += name;
    }
    return out;
}

int Dos::change_directory(std::string_view path) {
    DosTarget t;
    // A missing folder on the way and other resolver errors are reported as a path not found; a
    // denied access keeps its own code.
    if (int r = impl_->resolve(path, t); r < 0) return r == -kDosAccessDenied ? r : -kDosPathNotFound;
    if (!t.exists || t.info.kind != HostFileKind::Directory) return -kDosPathNotFound;
    if (t.native) {
        // Stores the path with its links resolved. The change is kept in this object and neither
        // moves the host process nor selects another drive.
        const std::optional<std::string> real = impl_->files->real_path(t.host);
        if (!real) return -kDosPathNotFound;
        impl_->native_cwd = *real;
    } else {
        impl_->cwd[t.drive] = t.names;
    }
    return 0;
}

std::optional<std::uint64_t> Dos::free_space(int drive) const {
    drive = impl_->drive_or_current(drive);
    std::string folder;
    // Uses the same precedence as current_directory(): a mapped folder first, then the native
    // directory. A drive that is neither has no figure.
    if (auto it = impl_->drives.find(drive); it != impl_->drives.end()) folder = it->second;
    else if (impl_->native && drive == kNativeDrive) folder = impl_->native_cwd;
    else return std::nullopt;
    return impl_->files->free_space(folder);
}

// ---- memory ----

std::optional<MemoryBlock> Dos::allocate(std::size_t bytes) {
    const std::size_t used = *impl_->memory_in_use;
    // Testing `bytes` against the limit first keeps the unsigned subtraction from wrapping. With a
    // limit of 1000 and 600 in use, 400 more bytes are granted and 401 are refused.
    if (impl_->memory_limit && (bytes > *impl_->memory_limit || used > *impl_->memory_limit - bytes))
        return std::nullopt;
    try {
        return MemoryBlock(bytes, impl_->memory_in_use);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

std::size_t Dos::memory_in_use() const { return *impl_->memory_in_use; }

// ---- environment ----

std::string Dos::getenv(std::string_view name) const {
    // Names are stored in upper case, so lookups ignore case. An unset variable reads as an empty
    // string.
    const auto it = impl_->environment.find(ascii_upper(name));
    return it == impl_->environment.end() ? std::string() : it->second;
}

void Dos::setenv(std::string_view name, std::string_view value) {
    // An empty value removes the variable, as "SET NAME=" does in DOS.
    if (value.empty()) impl_->environment.erase(ascii_upper(name));
    else impl_->environment[ascii_upper(name)] = std::string(value);
}

}  // namespace pc
