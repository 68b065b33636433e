// What the core keeps for one run: the machine, the screen stack, the message table, the
// software timers and the receiver link. Every layer above builds its own state on this.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "pc/cpu.h"
#include "pc/machine.h"
#include "quendal/core/message_table.h"
#include "quendal/core/screen_stack.h"
#include "quendal/core/soft_timer.h"
#include "quendal/receiver/receiver.h"

namespace quendal {

struct CoreContext {
    explicit CoreContext(pc::Machine& m) : machine(m) {}
    // A run that ends early (the platform ends it) still gives its interrupts back.
    ~CoreContext();
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;

    pc::Machine& machine;

    ScreenStack screens;
    MessageTable messages;
    SoftTimers timers;

    pc::InterruptVector saved_timer_vector;
    bool tick_handler_installed = false;

    // The receiver link, made once the serial port is chosen. The listener it reports to is
    // set by the program before the link is made.
    ReceiverListener* receiver_listener = nullptr;
    std::unique_ptr<Receiver> receiver;
    pc::InterruptVector link_vector_before;  // the port's vector before the link took it
    // When set, the one-shot sentences of send_command (the screens' settings, the power-off
    // question, the navigation selection) go here instead of the serial link; the result is
    // the send's code (0 = sent). Start-up, the script upload and every exchange (which waits
    // for its reply on the link) send on the receiver link itself.
    std::function<int(std::string_view sentence)> send_override;

    std::int16_t on_handheld = 1;     // 0 when the desktop marker file exists
    std::int16_t com_port_index = 1;  // 0 first serial port, 1 second
};

// Message k of the language file ("" outside the table).
inline const char* msg(const CoreContext& app, int k) { return app.messages.text(k); }

}  // namespace quendal
