// A local folder kept level with the handheld's current directory: --sync fetches what is new
// or changed there, --sync-up sends what is new or changed here; --delete removes what the
// other side no longer has, --dry-run only says what would move.
#pragma once
#include <string>
#include <string_view>

#include "ostrxfr/frontend/result_codes.h"

namespace ostrxfr {

class App;

struct SyncRequest {
    bool up = false;            // false: handheld to folder; true: folder to handheld
    std::string folder;         // the local folder, a host path
    std::string mask = "*.*";   // a file name with DOS wildcards, no drive or directory
    bool delete_extra = false;  // remove the files that the other side does not have
    bool dry_run = false;       // list what would move or go, and change nothing
};

// What is wrong with `mask` as a sync's MASK, or "" when it is good.
std::string check_sync_mask(std::string_view mask);

// Runs the sync on the handheld's current drive and directory (as /CD= left it). The
// handheld's listing must not yet be taken: this fetches it with the request's mask.
ResultCode sync_folder(App& app, const SyncRequest& request);

}  // namespace ostrxfr
