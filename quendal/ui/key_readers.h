// The key readers: every wait for the operator goes through one of them, and each turn keeps
// the receiver link alive (decodes what arrived, watches for a silent receiver) before it
// looks at the keyboard and idles.
#pragma once
#include <cstdint>

#include "quendal/ui/keycodes.h"

namespace quendal {

struct UiContext;

// Milliseconds without a status sentence after which the receiver counts as silent.
constexpr std::int32_t kSilenceMs = 10000;
// How long the timed reader waits.
constexpr std::int32_t kTimedReadMs = 1000;

// Waits for a key without a time limit.
KeyCode wait_key(UiContext& app);
// Waits at most a second from the call; 0 when no key came.
KeyCode wait_key_timed(UiContext& app);
// Waits for a key or a fired software timer (its negative id).
KeyCode wait_key_or_timer(UiContext& app);

// The keys every screen shares. Esc pops the screen, F1 shows the key help, F2 opens the
// position screen (receivers with a radio only), F4 asks to power off. 1 when the screen
// must return to the dispatcher.
int handle_common_key(UiContext& app, KeyCode key);
// True for the keys handle_common_key acts on.
constexpr bool is_common_key(KeyCode key) { return key == KeyEsc || key == KeyF1 || key == KeyF2 || key == KeyF4; }

// One turn's link service: the receiver poll and the silence watchdog.
void service_receiver_link(UiContext& app);
// The watchdog alone: alarm, lost picture and one warning per silence.
void check_receiver_silence(UiContext& app);

}  // namespace quendal
