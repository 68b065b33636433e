// The start-up screen: wakes and resets the receiver, checks that it carries this terminal's
// configuration (offering to upload the receiver script otherwise), identifies it, programs
// its output messages, reads its settings back and hands over to the home screen.
#pragma once
#include <cstdint>

#include "quendal/core/program_identity.h"

namespace quendal {

struct ScreenContext;

// The receiver comment of a receiver configured for this terminal (matched exactly).
inline constexpr const char* kExpectedComment = "CONFIG PALMTOP QUENDAL2";

constexpr int kStartupSteps = 26;
constexpr std::int32_t kWakeCtsMs = 1000;
constexpr std::uint16_t kWakePulseMs = 500;
constexpr std::int32_t kWakeWaitMs = 15000;
constexpr std::int32_t kIdentRetryMs = 10000;

// How a start-up ended.
enum class StartupOutcome {
    kHome,      // the receiver is set up; Home is next
    kNoAnswer,  // the receiver did not answer the reset; QuitProgram is on top
    kFailed,    // a message was shown; QuitProgram is on top
    kUploaded,  // the receiver script was sent; QuitProgram is on top (restart to go on)
};

// The whole start-up screen. On failure (and after an upload) it puts QuitProgram on top;
// on success it pops itself so that Home follows. Esc at a step leaves the program at once.
StartupOutcome startup_sequence(ScreenContext& app);

// The progress bar for step k (1 to 26) and the Esc check.
void startup_step(ScreenContext& app, int k);

// The steps, each a code of the link or of the identification (0: success).
std::int16_t receiver_wake(ScreenContext& app);
std::int16_t open_and_reset(ScreenContext& app);
std::int16_t check_comment(ScreenContext& app);
std::int16_t check_prange(ScreenContext& app, int port);
std::int16_t check_gpsdat(ScreenContext& app, int port);
std::int16_t check_dgpdat(ScreenContext& app, int port);
std::int16_t program_outputs(ScreenContext& app);
std::int16_t read_dgps_mode(ScreenContext& app);
std::int16_t read_dgps_station(ScreenContext& app);
std::int16_t select_wgs84(ScreenContext& app);
std::int16_t read_reference(ScreenContext& app);

// The Startup screen as the dispatcher runs it: the sequence, then the home icons. A failed
// start-up ends the program with status 1; after an upload it ends with status 0. The
// console then says what to do next: start again after an upload; for a receiver that does
// not answer, which port and device at which speed, and what to check.
void startup_screen(ScreenContext& app);

}  // namespace quendal
