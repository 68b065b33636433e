#include "ostrxfr/frontend/sync.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostrxfr/frontend/app.h"
#include "ostrxfr/frontend/listing_line.h"
#include "ostrxfr/frontend/operations.h"
#include "ostrxfr/frontend/transfer_commands.h"
#include "ostrxfr/link/link_commands.h"
#include "pc/dos.h"
#include "pc/dos_names.h"

namespace ostrxfr {
namespace {

// Why a file moves, as the dry run says it.
enum class Change { New, SizeDiffers, TimeDiffers, NewerHere };

constexpr const char* kChangeText[] = {
    "new",           // New: the other side has no file of that name
    "size differs",  // SizeDiffers
    "time differs",  // TimeDiffers: a fetch gives the local file the handheld's time
    "newer here",    // NewerHere: a send, when the local file is later than the handheld's
};
const char* change_text(Change c) { return kChangeText[static_cast<int>(c)]; }

// A DOS packed date and time as one number that orders as time does.
std::uint32_t stamp(std::uint16_t date, std::uint16_t time) { return (std::uint32_t{date} << 16) | time; }

// The folder's files that match the mask, by their DOS name (upper case): a host folder can
// hold names that DOS sees as one (A.DAT and a.dat).
using LocalFiles = std::map<std::string, std::vector<pc::FindData>>;

LocalFiles local_files(pc::Dos& dos, std::string_view mask) {
    LocalFiles files;
    pc::FindState search;
    pc::FindData found;
    for (int r = dos.find_first(mask, 0, search, found); r == 0; r = dos.find_next(search, found))
        files[pc::ascii_upper(found.name)].push_back(found);
    return files;
}

// While it lives, the DOS current directory is the sync's folder; the one before is restored.
class InFolder {
public:
    InFolder(pc::Dos& dos, const std::string& folder) : dos_(dos), before_(working_directory(dos)) {
        entered_ = dos_.change_directory(folder) == 0;
    }
    ~InFolder() {
        if (entered_) dos_.change_directory(before_);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    bool entered() const { return entered_; }

private:
    pc::Dos& dos_;
    std::string before_;
    bool entered_ = false;
};

// The sync's counts, for its summary line.
struct SyncCounts {
    int moved = 0, unchanged = 0, skipped = 0, deleted = 0;
    std::uint64_t bytes = 0;
};

class Sync {
public:
    Sync(App& app, const SyncRequest& request)
        : app_(app), req_(request), shown_folder_(printable(request.folder)), started_ms_(app.now_ms()) {}

    ResultCode run() {
        ResultCode result = refresh_remote_state(app_, req_.mask, false, true);
        if (result != kResultOk) return result;
        remote_ = printable(app_.remote.path());
        InFolder in(app_.dos(), req_.folder);
        // A dry run of a fetch into a folder not yet made: every file would be new.
        folder_missing_ = !in.entered() && req_.dry_run && !req_.up;
        if (!in.entered() && !folder_missing_) {
            const int err = app_.dos().last_host_error();
            app_.log.emitf(1, 1, "ERROR: Sync - no folder '%s' here (%s).\n", shown_folder_.c_str(),
                           err && err != ENOENT ? std::strerror(err)
                           : req_.up            ? "nothing to send"
                                                : "it is made only when the folder above it exists");
            return req_.up ? kResultOpenFailed : kResultWriteFailed;
        }
        const RunTally before = app_.tally;
        result = req_.up ? send_changed() : fetch_changed();
        if (result == kResultOk && req_.delete_extra && !stop_requested(app_.link))
            result = req_.up ? delete_on_handheld() : delete_here();
        // A dry run counted what would move as it went; a sync counts what the transfers did.
        if (!req_.dry_run) {
            counts_.moved = req_.up ? app_.tally.sent - before.sent : app_.tally.received - before.received;
            counts_.bytes = app_.tally.bytes - before.bytes;
        }
        write_summary();
        return result;
    }

private:
    // ---- handheld to folder ----

    // The folder's files that match the mask.
    LocalFiles here() { return folder_missing_ ? LocalFiles{} : local_files(app_.dos(), req_.mask); }

    ResultCode fetch_changed() {
        if (!req_.dry_run) remove_stale_receive_files(app_.dos());
        const LocalFiles here = this->here();
        for (const RemoteDirEntry& e : app_.remote.entries) {
            if ((e.attributes & kRemoteDirAttribute) != 0) continue;
            // Between two files a stop asked for ends the sync; the files so far stay.
            if (stop_requested(app_.link)) return kResultOk;
            const std::string shown = printable(e.name);
            const char* why = own_file(e.name);
            if (!why && !pc::is_83_name(e.name)) why = "not an 8.3 name, which cannot be a file here";
            const pc::FindData* local = nullptr;
            if (!why) {
                if (const auto it = here.find(pc::ascii_upper(e.name)); it != here.end()) {
                    for (const pc::FindData& f : it->second)
                        if (f.name == e.name) local = &f;
                    if (!local) why = "a file here has that name in other letter case";
                }
            }
            if (why) {
                skip("Receive", shown, why);
                continue;
            }
            std::optional<Change> change;
            if (!local) change = Change::New;
            else if (local->size != e.size) change = Change::SizeDiffers;
            else if (stamp(local->date, local->time) != stamp(e.date, e.time)) change = Change::TimeDiffers;
            if (!change) {
                ++counts_.unchanged;
                continue;
            }
            if (req_.dry_run) {
                would_move("receive", shown, *change, e.size);
                continue;
            }
            if (const ResultCode r = receive_entry(app_, e); r != kResultOk) return r;
        }
        return kResultOk;
    }

    // The folder's files that the handheld's listing does not have. Only 8.3 names that are
    // not the program's own: nothing else could have come from the handheld.
    ResultCode delete_here() {
        std::vector<std::string> names;
        for (const RemoteDirEntry& e : app_.remote.entries)
            if ((e.attributes & kRemoteDirAttribute) == 0) names.push_back(pc::ascii_upper(e.name));
        for (const auto& [dos_name, files] : here()) {
            if (std::find(names.begin(), names.end(), dos_name) != names.end()) continue;
            for (const pc::FindData& f : files) {
                if (own_file(f.name) || !pc::is_83_name(f.name)) continue;
                const std::string shown = printable(f.name);
                if (req_.dry_run) {
                    app_.log.emitf(1, 1, "Would delete %s here (not on the handheld)\n", shown.c_str());
                    ++counts_.deleted;
                    continue;
                }
                if (stop_requested(app_.link)) return kResultOk;
                app_.log.emitf(1, 1, "Delete %s here (not on the handheld)\n", shown.c_str());
                if (app_.dos().remove(f.name) < 0) {
                    app_.log.emitf(1, 1, "ERROR: Delete - Unable to delete file %s here (%s).\n", shown.c_str(),
                                   host_error(app_).c_str());
                    return kResultDeleteFailed;
                }
                ++counts_.deleted;
            }
        }
        return kResultOk;
    }

    // ---- folder to handheld ----

    // The handheld's entry of the DOS name, or nullptr.
    const RemoteDirEntry* listed(const std::string& dos_name) const {
        for (const RemoteDirEntry& e : app_.remote.entries)
            if (pc::ascii_upper(e.name) == dos_name) return &e;
        return nullptr;
    }

    ResultCode send_changed() {
        const bool wildcard = req_.mask.find_first_of("*?") != std::string::npos;
        for (const auto& [dos_name, files] : local_files(app_.dos(), req_.mask)) {
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (stop_requested(app_.link)) return kResultOk;
                const pc::FindData& f = files[i];
                const std::string shown = printable(f.name);
                const char* why = own_file(f.name);
                if (why && wildcard) continue;  // never part of what a mask means
                if (!why && !pc::is_83_name(f.name)) why = "not an 8.3 name, which the handheld cannot store";
                const RemoteDirEntry* e = why ? nullptr : listed(dos_name);
                if (!why && e && (e->attributes & kRemoteDirAttribute) != 0)
                    why = "the handheld has a folder of that name";
                if (why) {
                    skip("Transmit", shown, why);
                    continue;
                }
                if (i > 0) {
                    app_.log.emitf(1, 1, "WARNING: Transmit - %s skipped: it and %s are one DOS name (%s).\n",
                                   shown.c_str(), printable(files.front().name).c_str(), dos_name.c_str());
                    ++counts_.skipped;
                    ++app_.tally.skipped;
                    continue;
                }
                // The handheld dates a file it takes by its own clock: a copy sent here is
                // later than the local file, so the next sync-up finds it unchanged.
                std::optional<Change> change;
                if (!e) change = Change::New;
                else if (e->size != f.size) change = Change::SizeDiffers;
                else if (stamp(f.date, f.time) > stamp(e->date, e->time)) change = Change::NewerHere;
                if (!change) {
                    ++counts_.unchanged;
                    continue;
                }
                if (req_.dry_run) {
                    would_move("send", shown, *change, f.size);
                    continue;
                }
                if (const ResultCode r = transmit_entry(app_, f.name, dos_name, f.size); r != kResultOk) return r;
                sent_.push_back({dos_name, stamp(f.date, f.time)});
            }
        }
        if (!sent_.empty()) check_handheld_clock();
        return kResultOk;
    }

    // A handheld whose clock is behind this PC's dates what it takes before the local file's
    // time, so the next sync-up would send it again: said once, with the fix.
    void check_handheld_clock() {
        if (refresh_remote_state(app_, req_.mask, false, true) != kResultOk) return;
        for (const auto& [dos_name, local_stamp] : sent_) {
            const RemoteDirEntry* e = listed(dos_name);
            if (!e || stamp(e->date, e->time) >= local_stamp) continue;
            app_.log.emitf(1, 1,
                           "WARNING: Sync - the handheld dated %s before this PC's copy: its clock is behind, and "
                           "the next --sync-up sends such files again. /DATE /TIME set it.\n",
                           printable(e->name).c_str());
            return;
        }
    }

    // The handheld's files that the folder does not have.
    ResultCode delete_on_handheld() {
        const LocalFiles here = local_files(app_.dos(), req_.mask);
        std::vector<RemoteDirEntry> gone;
        for (const RemoteDirEntry& e : app_.remote.entries)
            if ((e.attributes & kRemoteDirAttribute) == 0 && here.find(pc::ascii_upper(e.name)) == here.end())
                gone.push_back(e);
        for (const RemoteDirEntry& e : gone) {
            const std::string shown = printable(e.name);
            if (req_.dry_run) {
                app_.log.emitf(1, 1, "Would delete %s on the handheld (not here)\n", shown.c_str());
                ++counts_.deleted;
                continue;
            }
            if (stop_requested(app_.link)) return kResultOk;
            app_.log.emitf(1, 1, "Delete %s on the handheld (not here)\n", shown.c_str());
            if (olink_delete(app_.link, e.name) != 0) {
                app_.log.emit_message(1, 1, "ERROR: Delete - Unable to delete file.\n");
                return kResultDeleteFailed;
            }
            ++counts_.deleted;
        }
        return kResultOk;
    }

    // ---- lines ----

    void skip(const char* verb, const std::string& shown, const char* why) {
        app_.log.emitf(1, 1, "WARNING: %s - %s skipped: %s.\n", verb, shown.c_str(), why);
        ++counts_.skipped;
        ++app_.tally.skipped;
    }

    void would_move(const char* verb, const std::string& shown, Change change, std::uint32_t size) {
        app_.log.emitf(1, 1, "Would %s %s (%s, %lu bytes)\n", verb, shown.c_str(), change_text(change),
                       static_cast<unsigned long>(size));
        ++counts_.moved;
        counts_.bytes += size;
    }

    static std::string host_error(App& app) {
        const int err = app.dos().last_host_error();
        return err ? std::strerror(err) : "refused";
    }

    // "Sync of C:\SURVEY\*.* into backup: fetched 2, unchanged 5, skipped 0; 4096 bytes in 2.1 s."
    void write_summary() {
        const std::string where =
            req_.up ? shown_folder_ + "/" + req_.mask + " to " + remote_
                    : remote_ + (remote_.ends_with('\\') ? "" : "\\") + req_.mask + " into " + shown_folder_;
        const char* moved = req_.dry_run ? (req_.up ? "would send" : "would fetch") : (req_.up ? "sent" : "fetched");
        std::string deleted;
        if (req_.delete_extra)
            deleted = std::string(req_.dry_run ? ", would delete " : ", deleted ") + std::to_string(counts_.deleted);
        const double seconds = static_cast<double>(app_.now_ms() - started_ms_) / 1000.0;
        app_.log.emitf(1, 1, "%s of %s: %s %d, unchanged %d, skipped %d%s; %llu bytes in %.1f s.\n",
                       req_.dry_run ? "Dry run, nothing changed: sync" : "Sync", where.c_str(), moved, counts_.moved,
                       counts_.unchanged, counts_.skipped, deleted.c_str(),
                       static_cast<unsigned long long>(counts_.bytes), seconds);
    }

    App& app_;
    const SyncRequest& req_;
    std::string shown_folder_;
    std::string remote_;  // the handheld's current path, as shown
    std::int64_t started_ms_;
    bool folder_missing_ = false;
    SyncCounts counts_;
    std::vector<std::pair<std::string, std::uint32_t>> sent_;  // DOS name, local date and time
};

}  // namespace

std::string check_sync_mask(std::string_view mask) {
    if (mask.empty()) return "the MASK is empty";
    if (mask.size() > kMaxMaskLength) return "the MASK '" + printable(mask) + "' is longer than 12 characters";
    if (mask.find_first_of("\\/:") != std::string_view::npos)
        return "the MASK '" + printable(mask) + "' is a file name, without a drive or folder (/CD= chooses the folder)";
    for (const char c : mask)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return "the MASK '" + printable(mask) + "' holds a byte that no DOS name has";
    return {};
}

ResultCode sync_folder(App& app, const SyncRequest& request) { return Sync(app, request).run(); }

}  // namespace ostrxfr
