// The operation queue the command line fills and the transfer commands work through.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ostrxfr {

// The position of the operation's switch in the switch table.
enum class OperationCode : std::uint8_t {
    Transmit = 6,
    Receive = 7,
    Delete = 8,
    FreeSpace = 9,
    ChangeDirectory = 10,
    ListDrives = 11,
    DirectoryListing = 12,
    Leave = 15,
    SetDate = 16,
    SetTime = 17,
};

constexpr std::size_t kOperationArgumentSize = 14;  // 13 characters and the terminator
constexpr std::size_t kMaxOperations = 20;
constexpr std::size_t kMaxMaskLength = 12;
constexpr std::size_t kMaxDirectoryLength = 80;

struct Operation {
    OperationCode code = OperationCode::DirectoryListing;
    std::array<char, kOperationArgumentSize> argument{};
    std::string_view text() const { return {argument.data()}; }
};

struct OperationQueue {
    std::array<Operation, kMaxOperations> entries{};
    std::int16_t count = 0;
};

}  // namespace ostrxfr
