// OSTRXFR.CFG: the 20-byte image of TransferConfig (ten 16-bit little-endian values).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "ostrxfr/frontend/transfer_config.h"

namespace pc {
class Dos;
}

namespace ostrxfr {

constexpr std::size_t kConfigFileSize = 20;

// Where the configuration file is looked for.
struct ConfigLocations {
    std::string program_dir;
    std::string working_dir;
    std::string config_path;  // set by /CFGPATH=; empty when not given
};

// Loads the configuration: the configuration path (or the working directory's file), else the
// program directory's. 0, or -1 when no file could be read (the values stay as they were).
// A short file leaves the members it does not reach unchanged; out-of-range values are
// replaced by the built-in ones.
int read_config(pc::Dos& dos, const ConfigLocations& where, TransferConfig& config);

// Saves the configuration: an existing file at the configuration path (or in the working
// directory) is updated in place, otherwise one is made in the program directory.
// 0, or -1 when no file could be written.
int write_config(pc::Dos& dos, const ConfigLocations& where, const TransferConfig& config);

// The file image, and back. `decode_config` takes as many whole values as `bytes` holds.
std::array<std::uint8_t, kConfigFileSize> encode_config(const TransferConfig& config);
void decode_config(std::span<const std::uint8_t> bytes, TransferConfig& config);

}  // namespace ostrxfr
