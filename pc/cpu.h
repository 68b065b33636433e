// The CPU's interrupt flag and the 256-entry interrupt vector table.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace pc {

// One entry of the vector table: a handler, or none (an IRET). Copies share the handler, so a
// program can save the vector it replaces, chain to it, and later put it back; two vectors
// compare equal when they hold the same handler.
class InterruptVector {
public:
    InterruptVector() = default;
    explicit InterruptVector(std::function<void()> fn)
        : fn_(std::make_shared<const std::function<void()>>(std::move(fn))) {}
    void operator()() const {
        if (fn_ && *fn_) (*fn_)();
    }
    bool empty() const { return !fn_; }
    friend bool operator==(const InterruptVector& a, const InterruptVector& b) { return a.fn_ == b.fn_; }

private:
    std::shared_ptr<const std::function<void()>> fn_;
};

// Interrupt-number conventions of the PC.
constexpr int kVectorTimer = 0x08;          // IRQ 0
constexpr int kVectorUserTick = 0x1C;       // called by the BIOS timer handler
constexpr int kVectorCriticalError = 0x24;  // DOS critical-error handler
constexpr int irq_vector(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + (irq - 8); }

class Cpu {
public:
    bool interrupts_enabled() const { return if_; }
    void set_interrupt_flag(bool on) { if_ = on; }
    const InterruptVector& vector(int n) const { return vectors_[static_cast<std::uint8_t>(n)]; }
    void set_vector(int n, InterruptVector v) { vectors_[static_cast<std::uint8_t>(n)] = std::move(v); }

private:
    bool if_ = true;
    std::array<InterruptVector, 256> vectors_{};
};

}  // namespace pc
