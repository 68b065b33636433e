// The serial port to the receiver: an 8250 driven through its registers, interrupt-driven
// reception into a 2048-byte ring with RTS flow control, polled transmission gated by CTS.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "quendal/receiver/result_codes.h"

namespace pc {
class Machine;
}

namespace quendal {

struct LinkResources {
    std::uint16_t base;
    int irq;
    int vector;
    std::uint8_t mask_and;  // clears the port's bit in the interrupt controller's mask
};
// COM1 (index 0) and COM2 (index 1).
LinkResources link_resources(int com_port_index);

class LinkPort {
public:
    static constexpr std::size_t kRingSize = 2048;
    static constexpr std::uint16_t kRtsOffAbove = 1948;  // a byte arriving with more unread drops RTS
    static constexpr std::uint16_t kRtsOnBelow = 100;    // RTS rises once fewer are unread
    static constexpr std::int32_t kSendSliceMs = 15000;  // link_send gives up after this long

    LinkPort(pc::Machine& machine, int com_port_index = 1);
    // Puts the saved vector back if the port is still installed, so no interrupt can reach a
    // driver that is gone.
    ~LinkPort();
    LinkPort(const LinkPort&) = delete;
    LinkPort& operator=(const LinkPort&) = delete;

    void link_install();
    void link_set_line();
    void link_remove();
    void link_rts_on();
    void link_rts_off();
    void link_pulse_dtr(std::uint16_t duration_ms);
    std::int16_t link_wait_cts(std::int32_t timeout_ms);
    std::uint16_t link_rx_count();
    void link_read_byte(std::uint8_t* byte);
    std::int16_t link_send(std::span<const std::uint8_t> bytes);
    void link_rx_interrupt();

    std::int16_t com_port_index = 1;
    std::int16_t speed_select = 0;  // 0: 9600 baud, else 19200
    // The speed `speed_select` gives, and the UART divisor that makes it.
    int baud() const { return speed_select == 0 ? 9600 : 19200; }
    std::uint16_t divisor() const { return static_cast<std::uint16_t>(115200 / baud()); }
    std::uint8_t mcr_shadow = 0;
    std::int16_t rts_held_off = 1;

    // For tests.
    std::uint16_t count() const { return count_; }
    std::uint16_t read_index() const { return read_index_; }
    std::uint16_t write_index() const { return write_index_; }
    const LinkResources& resources() const { return res_; }

private:
    bool tx_ready();
    void write_shadow();

    pc::Machine& machine_;
    LinkResources res_;
    pc::InterruptVector saved_vector_{};
    bool installed_ = false;
    std::array<std::uint8_t, kRingSize> ring_{};
    std::uint16_t count_ = 0;
    std::uint16_t read_index_ = 0;
    std::uint16_t write_index_ = 0;
};

}  // namespace quendal
