// The 8259 interrupt controller: mask register at 0x21, commands (EOI) at 0x20.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pc/io_bus.h"

namespace pc {

class Pic final : public IoDevice {
public:
    static constexpr std::uint8_t kBootMask = 0xB8;  // as the BIOS leaves it: IRQ 3, 4, 5, 7 masked

    explicit Pic(IoBus& bus);
    std::uint8_t read(std::uint16_t port) override;               // 0x21: mask; 0x20: IRR or ISR (OCW3)
    void write(std::uint16_t port, std::uint8_t value) override;  // 0x20: 0x20 = non-specific EOI

    // Device side. A level line requests while it is high (the UART); a pulse latches one
    // request until it is acknowledged (the timer).
    void set_level(int irq, bool high);
    // A line shared by several devices (COM1 and COM3 on IRQ 4): high while any source holds
    // it high.
    void set_level(int irq, const void* source, bool high);
    void pulse(int irq);

    // The IRQ to deliver now, if any: requested, unmasked, and of higher priority than every
    // line in service.
    std::optional<int> deliverable() const;
    // Marks `irq` in service and clears its latched request.
    void acknowledge(int irq);

    std::uint8_t mask() const { return mask_; }
    std::uint8_t in_service() const { return isr_; }
    std::uint8_t requests() const;
    int eoi_count() const { return eoi_count_; }  // for tests

private:
    PortClaim claim_command_;
    PortClaim claim_data_;
    std::uint8_t mask_ = kBootMask;
    std::uint8_t levels_ = 0;
    std::vector<std::pair<int, const void*>> high_sources_;
    std::uint8_t latched_ = 0;
    std::uint8_t isr_ = 0;
    bool read_isr_ = false;
    int eoi_count_ = 0;
};

}  // namespace pc
