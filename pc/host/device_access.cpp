/*
 * Turns a device's stat data into a sentence of advice. `read_device_access` does the system
 * lookups and fills a DeviceAccess; `permission_advice` works from that struct alone. An id
 * without a database entry is shown as its number.
 */
#include "pc/host/device_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace pc::host {
namespace {

// A user's name and primary group, from the password database.
struct Account {
    std::string name;
    gid_t group = 0;
};

std::optional<Account> account(uid_t uid) {
    // The strings in `pw` point into this buffer, so the name is copied into the Account before it
    // goes.
    std::vector<char> buf(4096);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    return Account{found->pw_name, found->pw_gid};
}

// The group's name, and whether the user `me` (name, primary group) is a member of it.
std::string group_name(gid_t gid, const std::string& me, gid_t my_primary, bool& listed) {
    // Decided before the lookup, because a primary group's member list need not name the user, and
    // the group may have no entry at all.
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
    // The mask leaves four octal digits at most, so the text fits: 0660 prints as "0660".
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

}  // namespace

std::optional<DeviceAccess> read_device_access(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    DeviceAccess a;
    const std::optional<Account> owner = account(st.st_uid);
    a.owner = owner ? owner->name : std::to_string(st.st_uid);
    a.owner_is_root = st.st_uid == 0;
    a.group_is_root = st.st_gid == 0;
    a.mode = st.st_mode & 0777u;
    // Membership is taken from the databases, not from the groups this process holds. That is how
    // a group joined since login shows up as listed though the open was refused.
    const std::optional<Account> me = account(getuid());
    bool listed = false;
    a.group = group_name(st.st_gid, me ? me->name : "", me ? me->group : getgid(), listed);
    // A user without a password entry is never counted as listed, even when the group matches
    // getgid().
    a.listed_in_group = me && listed;
    return a;
}

std::string permission_advice(const DeviceAccess& a) {
    const std::string is = "it is " + a.owner + ":" + a.group + " with mode " + octal(a.mode);
    // Both read and write are needed: 0660 passes, while 0640 leaves only 040 and does not.
    const bool group_may = (a.mode & 060u) == 060u;
    // Joining root's group is never advised; such a device falls through to the tests below.
    if (group_may && !a.group_is_root) {
        if (a.listed_in_group)
            return "you are in its group '" + a.group + "', but this login is not yet: log in again (or run newgrp " +
                   a.group + ")";
        return "it belongs to the group '" + a.group + "': join it (sudo usermod -aG " + a.group +
               " $USER), then log in again";
    }
    if ((a.mode & 06u) == 06u)
        return is + ", which lets everyone open it, so something else refuses it (a security policy, say)";
    // Reached only when neither the group nor everyone else offers a way in, as with mode 0600.
    if (!a.owner_is_root && (a.mode & 0600u) == 0600u) return is + ", so only " + a.owner + " and root may open it";
    return is + ", so only root may open it: run as root, or have a udev rule give the device a group";
}

}  // namespace pc::host
