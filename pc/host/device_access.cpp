#include "pc/host/device_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace pc::host {
namespace {

std::string user_name(uid_t uid) {
    std::vector<char> buf(4096);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

// The group's name, and whether the user `me` (name, primary group) is a member of it.
std::string group_name(gid_t gid, const std::string& me, gid_t my_primary, bool& listed) {
    listed = gid == my_primary;
    std::vector<char> buf(16384);
    group gr{};
    group* found = nullptr;
    if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) != 0 || !found) return std::to_string(gid);
    for (char** m = found->gr_mem; m && *m; ++m)
        if (me == *m) listed = true;
    return found->gr_name;
}

std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

}  // namespace

std::optional<DeviceAccess> read_device_access(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    DeviceAccess a;
    a.owner = user_name(st.st_uid);
    a.owner_is_root = st.st_uid == 0;
    a.group_is_root = st.st_gid == 0;
    a.mode = st.st_mode & 0777u;
    const uid_t me = getuid();
    std::vector<char> buf(4096);
    passwd pw{};
    passwd* found = nullptr;
    const bool known = getpwuid_r(me, &pw, buf.data(), buf.size(), &found) == 0 && found;
    bool listed = false;
    a.group = group_name(st.st_gid, known ? found->pw_name : "", known ? found->pw_gid : getgid(), listed);
    a.listed_in_group = known && listed;
    return a;
}

std::string permission_advice(const DeviceAccess& a) {
    const std::string is = "it is " + a.owner + ":" + a.group + " with mode " + octal(a.mode);
    const bool group_may = (a.mode & 060u) == 060u;
    if (group_may && !a.group_is_root) {
        if (a.listed_in_group)
            return "you are in its group '" + a.group + "', but this login is not yet: log in again (or run newgrp " +
                   a.group + ")";
        return "it belongs to the group '" + a.group + "': join it (sudo usermod -aG " + a.group +
               " $USER), then log in again";
    }
    if ((a.mode & 06u) == 06u) return is + ", which lets everyone open it, so something else refuses it (a security policy, say)";
    if (!a.owner_is_root && (a.mode & 0600u) == 0600u) return is + ", so only " + a.owner + " and root may open it";
    return is + ", so only root may open it: run as root, or have a udev rule give the device a group";
}

}  // namespace pc::host
