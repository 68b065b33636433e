// Sending the receiver command script c:\QUENDAL2.cfg to the receiver, line by line.
#pragma once
#include <cstddef>

namespace quendal {

struct ScreenContext;

inline constexpr const char* kConfigFile = "c:\\QUENDAL2.cfg";
// A read takes at most this many characters (a longer line goes out in several pieces).
constexpr std::size_t kUploadPieceMax = 151;

// Sends every line of the script unchanged, each ended by CR LF, with a percentage box.
// A file that cannot be opened shows its name and message 113. True when the whole file
// went out.
bool upload_config(ScreenContext& app);

}  // namespace quendal
