// `ostrxfr --mount=DIR`: the handheld's drives as a FUSE file system at DIR, served on the
// program's own thread between the machine's idle waits, one request at a time.
#pragma once
#include <string>

#include "ostrxfr/frontend/result_codes.h"

namespace ostrxfr {

class App;

// Serves the connected handheld at `mount_point` until it is unmounted (fusermount3 -u) or a
// termination signal comes, then unmounts and removes the private cache: kResultOk, or the
// failure that kept it from mounting.
ResultCode run_mount(App& app, const std::string& mount_point);
// Whether a mount can be tried at `mount_point` (a folder, and /dev/fuse usable), before the
// handheld is connected: kResultOk, or the failure with its line written.
ResultCode check_mount_point(App& app, const std::string& mount_point);

}  // namespace ostrxfr
