// Who may open a device, from its owner, group and mode: the advice a refused open gives.
#pragma once
#include <optional>
#include <string>

namespace pc::host {

struct DeviceAccess {
    std::string owner;  // user name (the number when it has none)
    std::string group;  // group name (the number when it has none)
    bool owner_is_root = false;
    bool group_is_root = false;
    unsigned mode = 0;             // permission bits, 0777 at most
    bool listed_in_group = false;  // this user belongs to `group` in the user and group databases
};

// The device's owner, group and mode, and whether this user is listed in its group; nothing
// when the path cannot be looked at.
std::optional<DeviceAccess> read_device_access(const std::string& path);

// What to do about a refused open: join the device's group, log in again to take up a group
// already joined, or that only root (or the owner) may open it.
std::string permission_advice(const DeviceAccess& access);

}  // namespace pc::host
