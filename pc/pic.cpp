// The 8259 interrupt controller in fixed priority (IRQ 0 highest), master only.
#include "pc/pic.h"

#include <algorithm>

#include "pc/io_registers.h"

namespace pc {

namespace {
// Lowest set bit as an IRQ number (the highest priority), or -1.
int highest_priority(std::uint8_t bits) {
    for (int irq = 0; irq < 8; ++irq)
        if (bits & pic_irq_bit(irq)) return irq;
    return -1;
}
}  // namespace

Pic::Pic(IoBus& bus) : claim_command_(bus, kPicCommandPort, 1, this), claim_data_(bus, kPicMaskPort, 1, this) {}

std::uint8_t Pic::read(std::uint16_t port) {
    if (port == kPicMaskPort) return mask_;
    return read_isr_ ? isr_ : requests();
}

void Pic::write(std::uint16_t port, std::uint8_t value) {
    if (port == kPicMaskPort) {
        mask_ = value;
        return;
    }
    if (value & kPicIcw1) {
        // ICW1: re-initialisation. The BIOS set-up that follows it (ICW2-4) is not modelled;
        // the controller keeps its vectors and comes back with nothing in service.
        isr_ = 0;
        latched_ = 0;
        read_isr_ = false;
        return;
    }
    if ((value & kPicOcw3Mask) == kPicOcw3) {  // OCW3: choose what a read of the command port gives
        if (value & kPicOcw3ReadRegister) read_isr_ = (value & kPicOcw3ReadIsr) != 0;
        return;
    }
    // OCW2: end of interrupt.
    switch (value & kPicOcw2Command) {
    case kPicEoi: {  // non-specific: the highest-priority line in service
        int irq = highest_priority(isr_);
        if (irq >= 0) isr_ = static_cast<std::uint8_t>(isr_ & ~pic_irq_bit(irq));
        ++eoi_count_;
        break;
    }
    case kPicSpecificEoi:
        isr_ = static_cast<std::uint8_t>(isr_ & ~pic_irq_bit(value & kPicOcw2Level));
        ++eoi_count_;
        break;
    default:  // rotation commands: not used on the PC
        break;
    }
}

void Pic::set_level(int irq, bool high) { set_level(irq, nullptr, high); }

void Pic::set_level(int irq, const void* source, bool high) {
    if (irq < 0 || irq > 7) return;
    std::pair<int, const void*> key{irq, source};
    auto it = std::find(high_sources_.begin(), high_sources_.end(), key);
    if (high && it == high_sources_.end()) high_sources_.push_back(key);
    if (!high && it != high_sources_.end()) high_sources_.erase(it);
    bool any = std::any_of(high_sources_.begin(), high_sources_.end(), [irq](const auto& s) { return s.first == irq; });
    const std::uint8_t bit = pic_irq_bit(irq);
    levels_ = any ? static_cast<std::uint8_t>(levels_ | bit) : static_cast<std::uint8_t>(levels_ & ~bit);
}

void Pic::pulse(int irq) {
    if (irq < 0 || irq > 7) return;
    latched_ = static_cast<std::uint8_t>(latched_ | pic_irq_bit(irq));
}

std::uint8_t Pic::requests() const { return static_cast<std::uint8_t>(levels_ | latched_); }

std::optional<int> Pic::deliverable() const {
    int irq = highest_priority(static_cast<std::uint8_t>(requests() & ~mask_));
    if (irq < 0) return std::nullopt;
    int busy = highest_priority(isr_);
    if (busy >= 0 && busy <= irq) return std::nullopt;
    return irq;
}

void Pic::acknowledge(int irq) {
    if (irq < 0 || irq > 7) return;
    const std::uint8_t bit = pic_irq_bit(irq);
    isr_ = static_cast<std::uint8_t>(isr_ | bit);
    latched_ = static_cast<std::uint8_t>(latched_ & ~bit);
}

}  // namespace pc
