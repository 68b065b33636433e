// The byte stream from a receiver, through the UART, the link's interrupt-driven ring and
// rx_assemble_line into the dispatcher, as receiver_poll takes it during every wait.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "quendal/receiver/receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;  // 9600 baud: keeps one input under a few virtual seconds
    pc::Machine machine;
    machine.set_time_limit(pc::Micros{600} * pc::kMicrosPerSecond);
    auto& modem = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
    machine.install_uart(1, &modem.a());
    auto& far = machine.adopt(std::make_unique<fuzz::StreamPeer>(std::span(data, size), 9600));
    machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem.b(), far));

    pc::run(
        machine,
        [&](pc::Machine& m, const std::vector<std::string>&) {
        quendal::Receiver rx(m, 1);
        rx.link().link_install();
        rx.link().speed_select = 0;
        rx.link().link_set_line();
        rx.link().link_rts_on();

        // Until the far end has sent everything and the ring is empty (plus a few characters' time).
        const std::int32_t give_up = static_cast<std::int32_t>(size * 2 + 2000);
        std::int32_t quiet_since = -1;
        while (m.elapsed_ms() < give_up) {
            rx.receiver_poll();
            if (rx.link().count() > quendal::LinkPort::kRingSize) std::abort();
            if (far.drained() && rx.link().link_rx_count() == 0) {
                if (quiet_since < 0) quiet_since = m.elapsed_ms();
                if (m.elapsed_ms() - quiet_since > 20) break;
            } else {
                quiet_since = -1;
            }
            m.idle();
        }
        rx.link().link_remove();
        return 0;
        },
        {});
    return 0;
}
