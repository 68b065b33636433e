// What a refused open of a serial device tells the user to do, from the device's owner,
// group and mode; and how a path that is no serial device is told and ends the run.
#include "pc/host/device_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "pc/host/exit_status.h"
#include "pc/host/serial_device.h"

namespace pc::host {
namespace {

TEST(DeviceAccess, AdviceNamesTheDevicesOwnGroupOrSaysWhoMayOpenIt) {
    struct Case {
        DeviceAccess access;
        std::string says;
        std::string never;
    };
    const Case cases[] = {
        {{"root", "dialout", true, false, 0660, false},
         "group 'dialout': join it (sudo usermod -aG dialout $USER)",
         "root"},
        {{"root", "uucp", true, false, 0660, false}, "group 'uucp': join it (sudo usermod -aG uucp $USER)", "dialout"},
        {{"root", "uucp", true, false, 0660, true},
         "you are in its group 'uucp', but this login is not yet: log in again",
         "usermod"},
        {{"root", "root", true, true, 0600, false},
         "it is root:root with mode 0600, so only root may open it",
         "usermod"},
        {{"root", "root", true, true, 0660, false}, "only root may open it", "usermod"},
        {{"root", "tty", true, false, 0620, false},
         "it is root:tty with mode 0620, so only root may open it",
         "usermod"},
        {{"ann", "ann", false, false, 0600, false},
         "it is ann:ann with mode 0600, so only ann and root may open it",
         "usermod"},
        {{"root", "root", true, true, 0666, false}, "lets everyone open it, so something else refuses it", "usermod"},
    };
    for (const Case& c : cases) {
        const std::string advice = permission_advice(c.access);
        EXPECT_NE(advice.find(c.says), std::string::npos) << advice;
        EXPECT_EQ(advice.find(c.never), std::string::npos) << advice;
    }
}

TEST(DeviceAccess, ARefusedDeviceIsReadForItsRealOwnerAndGroup) {
    // /dev/null belongs to root in every system this runs on; its group is named.
    const auto null = read_device_access("/dev/null");
    ASSERT_TRUE(null);
    EXPECT_EQ(null->owner, "root");
    EXPECT_TRUE(null->owner_is_root);
    EXPECT_EQ(null->mode, 0666u);
    EXPECT_FALSE(read_device_access("/dev/ttyNOSUCH-port"));
    EXPECT_NE(open_error_message("/dev/null", EACCES).find("/dev/null: permission denied; it is root:"),
              std::string::npos)
        << open_error_message("/dev/null", EACCES);
}

TEST(DeviceAccess, AFolderIsNotASerialDevice) {
    std::string error;
    int err = 0;
    EXPECT_FALSE(SerialDevice::open("/tmp", error, &err));
    EXPECT_EQ(error, "/tmp: not a serial device");
    EXPECT_EQ(device_exit_status(err), kExitUnavailable);
}

}  // namespace
}  // namespace pc::host
