/*
 * Drives the receiver's UART through its registers. The interrupt handler fills a ring that
 * link_read_byte empties, while sending polls the line and modem status. Both sides share the ring
 * counters, the RTS flag and the shadow of the modem control register, so foreground code changes
 * them with interrupts off. link_install comes first, as it puts the handler in place; link_remove
 * restores the earlier vector.
 */
#include "quendal/receiver/link_port.h"

#include "pc/io_registers.h"
#include "pc/machine.h"
#include "pc/uart.h"

namespace quendal {

namespace {

using pc::kMcrDtr, pc::kMcrRts, pc::kMcrOut2, pc::kMsrCts;
// Holding register and shift register both empty.
constexpr std::uint8_t kLsrTxEmpty = pc::kLsrThre | pc::kLsrTemt;

}  // namespace

LinkResources link_resources(int com_port_index) {
    // Any index other than 0 selects COM2.
    const pc::ComResources& com = pc::kComPorts[com_port_index == 0 ? 0 : 1];
    return LinkResources{com.base, com.irq, pc::irq_vector(com.irq),
                         static_cast<std::uint8_t>(~pc::pic_irq_bit(com.irq))};
}

LinkPort::LinkPort(pc::Machine& machine, int index)
    : com_port_index(static_cast<std::int16_t>(index)), machine_(machine), res_(link_resources(index)) {}

LinkPort::~LinkPort() {
    if (installed_) machine_.set_vector(res_.vector, saved_vector_);
}

// Writes the whole register from the shadow, so a caller changes only its own bits there first.
void LinkPort::write_shadow() { machine_.outb(res_.base + pc::kMcr, mcr_shadow); }

void LinkPort::link_install() {
    res_ = link_resources(com_port_index);
    {
        pc::InterruptGuard off(machine_);
        count_ = read_index_ = write_index_ = 0;
        if (!installed_) saved_vector_ = machine_.get_vector(res_.vector);  // installed twice: keep the first
        installed_ = true;
        machine_.set_vector(res_.vector, pc::InterruptVector([this] { link_rx_interrupt(); }));
        // On a PC, OUT2 connects the UART's interrupt output to the interrupt controller.
        mcr_shadow = kMcrOut2;
        write_shadow();
        // The vector is already set and the ring emptied when interrupts are enabled here and
        // unmasked below, so the first byte finds a working handler.
        machine_.outb(res_.base + pc::kIerDlm, pc::kIerReceived | pc::kIerLineStatus);
        machine_.outb(pc::kPicMaskPort, machine_.inb(pc::kPicMaskPort) & res_.mask_and);
    }
    link_rts_on();
}

void LinkPort::link_set_line() {
    link_rts_off();
    {
        pc::InterruptGuard off(machine_);
        // While DLAB is set, the data register's address reaches the divisor: 12 for 9600 baud, 6
        // for 19200. Writing the 8N1 value clears DLAB; otherwise later data accesses would hit
        // the divisor.
        machine_.outb(res_.base + pc::kLcr, pc::kLcrDlab);
        machine_.outw(res_.base + pc::kRbrThrDll, divisor());
        machine_.outb(res_.base + pc::kLcr, pc::kLcr8N1);
        mcr_shadow |= kMcrOut2;
        write_shadow();
    }
    link_rts_on();
}

void LinkPort::link_remove() {
    link_rts_off();
    {
        pc::InterruptGuard off(machine_);
        mcr_shadow = 0;
        write_shadow();
        machine_.outb(res_.base + pc::kIerDlm, 0);
        if (installed_) machine_.set_vector(res_.vector, saved_vector_);
        installed_ = false;
    }
    count_ = read_index_ = write_index_ = 0;
}

void LinkPort::link_rts_on() {
    pc::InterruptGuard off(machine_);
    mcr_shadow |= kMcrRts;
    write_shadow();
    rts_held_off = 0;
}

void LinkPort::link_rts_off() {
    pc::InterruptGuard off(machine_);
    mcr_shadow &= static_cast<std::uint8_t>(~kMcrRts);
    write_shadow();
    rts_held_off = 1;
}

void LinkPort::link_pulse_dtr(std::uint16_t duration_ms) {
    const std::int32_t start = machine_.elapsed_ms();
    {
        pc::InterruptGuard off(machine_);
        mcr_shadow |= kMcrDtr;
        write_shadow();
    }
    while (machine_.elapsed_ms() < start + duration_ms) machine_.idle();
    // Interrupts stay enabled during the wait above, so reception goes on; only the two register
    // changes are guarded.
    pc::InterruptGuard off(machine_);
    mcr_shadow &= static_cast<std::uint8_t>(~kMcrDtr);
    write_shadow();
}

std::int16_t LinkPort::link_wait_cts(std::int32_t timeout_ms) {
    auto cts = [this] { return (machine_.inb(res_.base + pc::kMsr) & kMsrCts) != 0; };
    if (cts()) return kOk;
    const std::int32_t deadline = machine_.elapsed_ms() + timeout_ms;
    while (!cts() && machine_.elapsed_ms() < deadline) machine_.idle();
    // One last look lets CTS count even if it rose just as the time ran out.
    return cts() ? kOk : kNoCts;
}

std::uint16_t LinkPort::link_rx_count() {
    pc::InterruptGuard off(machine_);
    return count_;
}

void LinkPort::link_read_byte(std::uint8_t* byte) {
    bool raise = false;
    {
        pc::InterruptGuard off(machine_);
        // With an empty ring the caller's byte is left unchanged, so link_rx_count should be asked
        // first.
        if (count_ != 0) {
            *byte = ring_[read_index_];
            read_index_ = static_cast<std::uint16_t>((read_index_ + 1) % kRingSize);
            --count_;
        }
        // The gap between the two limits stops RTS from toggling on every byte: dropped above 1948
        // unread, it returns only when 99 are left. A hold made by link_rts_off ends here too.
        raise = count_ < kRtsOnBelow && rts_held_off == 1;
    }
    if (raise) link_rts_on();
}

bool LinkPort::tx_ready() {
    return (machine_.inb(res_.base + pc::kLsr) & kLsrTxEmpty) == kLsrTxEmpty &&
           (machine_.inb(res_.base + pc::kMsr) & kMsrCts) != 0;
}

std::int16_t LinkPort::link_send(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        if (!tx_ready()) {
            // The 15 seconds start afresh for each byte, so a long text may take longer in all. On
            // kNotSent, earlier bytes have already gone out.
            const std::int32_t deadline = machine_.elapsed_ms() + kSendSliceMs;
            while (!tx_ready()) {
                if (machine_.elapsed_ms() >= deadline) return kNotSent;
                machine_.idle();
            }
        }
        machine_.outb(res_.base + pc::kRbrThrDll, b);
    }
    return kOk;
}

void LinkPort::link_rx_interrupt() {
    const std::uint8_t id = machine_.inb(res_.base + pc::kIir) & pc::kIirIdMask;
    if (id == pc::kIirReceived) {
        // The count excludes the byte now arriving. At 1949 unread RTS drops, leaving 99 places
        // for this byte and those the receiver still sends.
        if (count_ > kRtsOffAbove) {
            mcr_shadow &= static_cast<std::uint8_t>(~kMcrRts);
            write_shadow();
            rts_held_off = 1;
        }
        // Read even when the ring is full, since reading is what clears the UART's receive
        // interrupt.
        const std::uint8_t byte = machine_.inb(res_.base + pc::kRbrThrDll);
        if (count_ < kRingSize) {  // a full ring drops the byte
            ring_[write_index_] = byte;
            write_index_ = static_cast<std::uint16_t>((write_index_ + 1) % kRingSize);
            ++count_;
        }
    } else if (id == pc::kIirLineStatus) {
        (void)machine_.inb(res_.base + pc::kLsr);
    }
    // Without this end-of-interrupt the controller would hold back further interrupts of the same
    // or lower priority.
    machine_.outb(pc::kPicCommandPort, pc::kPicEoi);
}

}  // namespace quendal
