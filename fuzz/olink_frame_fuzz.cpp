// The frame layer of the PC utility fed the byte stream a handheld sends: frames of any
// length and sum, control bytes and noise, into buffers of several sizes.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ostrxfr/link/olink.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 16384) return 0;
    // First byte: bit 0 final frames, bits 1-2 the room in the destination.
    const std::uint8_t mode = data[0];
    static constexpr std::array<std::size_t, 4> kRoom{0, 1, 68, 1030};
    const std::size_t room = kRoom[(mode >> 1) & 3];

    pc::Machine machine;
    machine.set_time_limit(pc::Micros{3600} * pc::kMicrosPerSecond);
    machine.console().capture(true);
    auto& modem = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
    machine.install_uart(0, &modem.a());
    auto& far = machine.adopt(std::make_unique<fuzz::StreamPeer>(std::span(data + 1, size - 1), 38400));
    machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem.b(), far));

    pc::run(
        machine,
        [&](pc::Machine& m, const std::vector<std::string>&) {
        ostrxfr::Olink link(m);
        if (ostrxfr::olink_open(link, 0x3F8, 4) != 0) return 0;
        ostrxfr::olink_set_speed(link, 5, 0);
        std::vector<std::uint8_t> dest(room + 1, 0xEE);
        const std::span<std::uint8_t> into(dest.data(), room);
        // Each call waits for at most a frame start's time-out; the stream ends well before.
        for (int i = 0; i < 64 && !(far.drained() && link.port.head == link.port.tail); ++i) {
            std::uint16_t length = 0;
            const ostrxfr::FrameResult ok = (mode & 1) ? ostrxfr::receive_final_frame(link, into, length)
                                                       : ostrxfr::receive_frame(link, into, length);
            if (!ok && ostrxfr::describe_failure(ok).empty()) std::abort();
            if (ok && length > room) std::abort();
            if (dest[room] != 0xEE) std::abort();  // wrote past the room it was given
        }
        ostrxfr::olink_close(link);
        return 0;
        },
        {});
    return 0;
}
