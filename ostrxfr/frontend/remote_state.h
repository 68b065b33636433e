// What the front end last learned from the handheld: drive, path, free space, drive letters
// and the last directory listing with its printable lines.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrxfr/link/link_commands.h"
#include "pc/dos.h"

namespace ostrxfr {

struct RemoteState {
    std::uint8_t current_drive = 0;  // A = 0
    std::array<char, kRemotePathSize> current_path{};
    std::int32_t free_bytes = 0;
    std::array<char, kDriveLettersSize> drive_letters{};
    std::uint16_t entry_count = 0;
    std::uint16_t file_count = 0;
    std::vector<RemoteDirEntry> entries;
    std::vector<std::string> lines;  // one per entry
    // The DOS memory the listing occupies (entries, line table, lines), given back with it.
    std::optional<pc::MemoryBlock> entries_block, table_block, lines_block;

    std::string path() const { return current_path.data(); }
    void release_listing() {
        entries.clear();
        lines.clear();
        entries_block.reset();
        table_block.reset();
        lines_block.reset();
    }
};

}  // namespace ostrxfr
