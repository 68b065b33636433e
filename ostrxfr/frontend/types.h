// The front end's records: the serial-port settings, the operation queue, the result codes
// (which are also the program's exit codes) and the fixed tables they index.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace ostrxfr {

// Serial-port settings; the member order is also the layout of OSTRXFR.CFG.
struct TransferConfig {
    std::int16_t port_index = 0;
    std::array<std::int16_t, 4> base_address{0x3F8, 0x2F8, 0x3E8, 0x2E8};
    std::array<std::int16_t, 4> irq_line{4, 3, 4, 3};
    std::int16_t speed_index = 5;
};

// The position of the operation's switch in the switch table.
enum class OperationCode : std::uint8_t {
    Transmit = 6, Receive = 7, Delete = 8, FreeSpace = 9, ChangeDirectory = 10,
    ListDrives = 11, DirectoryListing = 12, Leave = 15, SetDate = 16, SetTime = 17,
};

constexpr std::size_t kOperationArgumentSize = 14;   // 13 characters and the terminator
constexpr std::size_t kMaxOperations = 20;
constexpr std::size_t kMaxMaskLength = 12;

struct Operation {
    OperationCode code = OperationCode::DirectoryListing;
    std::array<char, kOperationArgumentSize> argument{};
    std::string_view text() const { return {argument.data()}; }
};

struct OperationQueue {
    std::array<Operation, kMaxOperations> entries{};
    std::int16_t count = 0;
};

enum ResultCode : std::int16_t {
    kResultOk = 0,
    kResultUsage = 1,
    kResultInvalidConfigPath = 2,
    kResultInvalidPort = 3,
    kResultInvalidIrq = 4,
    kResultInvalidBaud = 5,
    kResultInvalidFilename = 6,
    kResultInvalidHandheld = 7,
    kResultImageMissing = 8,
    kResultNoMemory = 9,
    kResultOpenFailed = 10,
    kResultReadFailed = 11,
    kResultCommsFailure = 12,
    kResultGeneralFailure = 13,
    kResultCommsAfterDownload = 14,
    kResultInvalidIrqOrAddr = 15,
    kResultGetPathError = 16,
    kResultListDrivesError = 17,
    kResultDirError = 18,
    kResultFreeSpaceError = 19,
    kResultNoConnect = 20,
    kResultRemoteWriteFailed = 21,
    kResultUserEsc = 22,
    kResultRemoteNoMemory = 23,
    kResultWriteFailed = 24,
    kResultDeleteFailed = 25,
    kResultDriveFailed = 26,
    kResultChdirFailed = 27,
    kResultNotFound = 28,
    kResultAborted = 29,
    kResultSkipped = 30,      // everything else was done, but some files were skipped
    kResultDosTooOld = 99,
};

// Speed index -> the text /BAUD= accepts and reports print.
constexpr std::array<std::string_view, 6> kSpeedTexts{"1200", "2400", "4800", "9600", "19200", "38400"};

struct HandheldModel {
    std::int16_t number;
    std::string_view name;
    std::string_view image_file;
};
constexpr std::array<HandheldModel, 4> kHandheldModels{{
    {1, "PX4", "T16PX4.BIN"},
    {2, "Tolven16", "T16PX4.BIN"},
    {3, "Tolven", "TOLVEN.BIN"},
    {4, "Kirra", "KIRRA.BIN"},
}};

constexpr std::string_view kTitle = "Ostra Command Line File Transfer Utility";
constexpr std::string_view kVersion = "2.00";
constexpr std::string_view kNotice = "Copyright (c) Ostra Systems. All rights reserved.";
constexpr std::string_view kConfigFileName = "OSTRXFR.CFG";
constexpr std::string_view kLogFileName = "OSTRXFR.LOG";
constexpr std::size_t kMaxDirectoryLength = 80;

}  // namespace ostrxfr
