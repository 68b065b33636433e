// An 8250/16450 UART at a base address, raising its IRQ through OUT2.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>

#include "pc/io_bus.h"
#include "pc/io_registers.h"
#include "pc/scheduler.h"
#include "pc/serial_line.h"

namespace pc {

class Pic;

struct ComResources {
    std::uint16_t base;
    int irq;
};
// COM1..COM4 at their standard addresses, IRQs 4, 3, 4, 3.
constexpr ComResources kComPorts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

class Uart final : public IoDevice, public SerialSink {
public:
    static constexpr std::uint32_t kClockDivisorBase = 115200;

    // Claims base..base+7 on the bus for its lifetime. `line` may be null (nothing plugged
    // in: modem inputs read low, transmitted bytes vanish).
    Uart(IoBus& bus, Pic& pic, Scheduler& scheduler, const Clock& clock, std::uint16_t base, int irq,
         SerialEndpoint* line);
    ~Uart() override;

    std::uint8_t read(std::uint16_t port) override;
    void write(std::uint16_t port, std::uint8_t value) override;

    void receive_byte(std::uint8_t byte, bool framing_error) override;
    void modem_inputs_changed(ModemInputs inputs) override;
    bool holds_unread() const override;
    void line_dropped(std::uint64_t count) override;

    // Holding and shift register are empty: everything written has been handed to the line.
    bool transmitter_empty() const { return !tsr_; }
    // On a line that paces itself: how long the wire is still busy with what it was handed.
    Micros line_backlog() const { return std::max<Micros>(wire_free_at_ - clock_.now(), 0); }
    // Hands what the holding and shift registers still hold to the line at once, as the chip
    // goes on shifting it out after the program has stopped.
    void drain_to_line();
    // Empties the receive register and has the line drop what it still holds for it.
    void discard_input();
    // When the last character came in from the line (none yet: nothing).
    std::optional<Micros> last_received() const { return last_received_; }

    void plug(SerialEndpoint* line);  // rewire (nullptr unplugs)
    SerialEndpoint* line() const { return line_; }

    // Back door for tests: register contents without side effects.
    std::uint16_t divisor() const { return divisor_; }
    std::uint8_t lcr() const { return lcr_; }
    std::uint8_t ier() const { return ier_; }
    std::uint8_t mcr() const { return mcr_; }
    std::uint8_t lsr() const { return lsr_; }
    std::uint8_t pending_interrupt() const;  // the IIR value a read would give now
    LineFormat format() const;
    std::uint16_t base() const { return base_; }
    int irq() const { return irq_; }

private:
    void update_irq();
    void start_transmit(bool back_to_back = false);
    void transmit_done();
    void push_format();
    void receive_from_wire(std::uint8_t byte, bool framing_error);
    void set_msr_lines(const ModemInputs& inputs);

    Pic& pic_;
    Scheduler& scheduler_;
    const Clock& clock_;
    std::uint16_t base_;
    int irq_;
    SerialEndpoint* line_;
    PortClaim claim_;

    std::uint16_t divisor_ = 12;
    std::uint8_t ier_ = 0, lcr_ = kLcr8N1, mcr_ = 0, lsr_ = kLsrThre | kLsrTemt, msr_ = 0, scr_ = 0;
    std::uint8_t rbr_ = 0;
    std::optional<std::uint8_t> thr_, tsr_;
    bool thre_pending_ = false;
    std::optional<EventId> tx_event_;
    Micros tx_due_ = 0;        // when the character in the shift register is due to be out
    Micros wire_free_at_ = 0;  // a line that paces itself: when it is done with what it has
    bool tsr_handed_ = false;  // the shift register's character is already on that line
    bool in_transmit_done_ = false;
    std::optional<Micros> last_received_;
    LineFormat pushed_format_{};  // what the line was last told
};

}  // namespace pc
