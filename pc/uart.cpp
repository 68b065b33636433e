// The 8250/16450 UART: registers, paced transmission and its interrupt line.
#include "pc/uart.h"

#include <algorithm>
#include <utility>

#include "pc/pic.h"

namespace pc {

namespace {
std::uint8_t msr_lines(const ModemInputs& in) {
    return static_cast<std::uint8_t>((in.cts ? kMsrCts : 0) | (in.dsr ? kMsrDsr : 0) | (in.ri ? kMsrRi : 0) |
                                     (in.dcd ? kMsrDcd : 0));
}
}  // namespace

Uart::Uart(IoBus& bus, Pic& pic, Scheduler& scheduler, const Clock& clock, std::uint16_t base, int irq,
           SerialEndpoint* line)
    : pic_(pic), scheduler_(scheduler), clock_(clock), base_(base), irq_(irq), line_(nullptr),
      claim_(bus, base, 8, this) {
    plug(line);
}

Uart::~Uart() {
    if (tx_event_) scheduler_.cancel(*tx_event_);
    if (line_) line_->attach(nullptr);
    pic_.set_level(irq_, this, false);
}

void Uart::plug(SerialEndpoint* line) {
    if (line_) line_->attach(nullptr);
    line_ = line;
    if (!line_) {
        if (!(mcr_ & kMcrLoop)) modem_inputs_changed({});
        return;
    }
    line_->attach(this);
    push_format();
    bool loop = mcr_ & kMcrLoop;
    line_->set_modem_outputs(!loop && (mcr_ & kMcrDtr), !loop && (mcr_ & kMcrRts));
    if (!loop) modem_inputs_changed(line_->modem_inputs());
}

LineFormat Uart::format() const {
    LineFormat f;
    std::uint32_t divisor = divisor_ ? divisor_ : 0x10000;  // a divisor of 0 divides by 65536
    f.baud = kClockDivisorBase / divisor;
    if (f.baud == 0) f.baud = 1;
    f.data_bits = static_cast<std::uint8_t>(5 + (lcr_ & kLcrWordLength));
    f.stop_bits = (lcr_ & kLcrTwoStopBits) ? 2 : 1;  // 1.5 for 5 data bits, counted as 2
    if (!(lcr_ & kLcrParity)) f.parity = 'N';
    else if (lcr_ & kLcrStickParity) f.parity = (lcr_ & kLcrEvenParity) ? 'S' : 'M';
    else f.parity = (lcr_ & kLcrEvenParity) ? 'E' : 'O';
    return f;
}

// The one place where the interrupt identification is worked out: the first row whose
// condition holds and whose source is enabled gives the value.
std::uint8_t Uart::pending_interrupt() const {
    struct Source {
        std::uint8_t ier_bit;
        bool active;
        std::uint8_t iir;
    };
    const Source table[] = {
        {kIerLineStatus, (lsr_ & kLsrErrors) != 0, kIirLineStatus},
        {kIerReceived, (lsr_ & kLsrDataReady) != 0, kIirReceived},
        {kIerThre, thre_pending_, kIirThre},
        {kIerModemStatus, (msr_ & kMsrDeltas) != 0, kIirModemStatus},
    };
    for (const Source& s : table)
        if ((ier_ & s.ier_bit) && s.active) return s.iir;
    return kIirNone;
}

void Uart::update_irq() {
    // OUT2 gates the UART's interrupt output onto the bus; in loopback OUT2 is kept internal.
    bool out2 = (mcr_ & kMcrOut2) && !(mcr_ & kMcrLoop);
    pic_.set_level(irq_, this, out2 && pending_interrupt() != kIirNone);
}

std::uint8_t Uart::read(std::uint16_t port) {
    std::uint8_t value = 0xFF;
    switch (static_cast<std::uint16_t>(port - base_)) {
    case kRbrThrDll:
        if (lcr_ & kLcrDlab) return static_cast<std::uint8_t>(divisor_ & 0xFF);
        value = rbr_;
        if (lsr_ & kLsrDataReady) {
            lsr_ = static_cast<std::uint8_t>(lsr_ & ~kLsrDataReady);
            update_irq();
            if (line_) line_->receiver_emptied();
            return value;
        }
        break;
    case kIerDlm: return (lcr_ & kLcrDlab) ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case kIir:
        value = pending_interrupt();
        if (value == kIirThre) thre_pending_ = false;  // reading the THRE identification clears it
        break;
    case kLcr: return lcr_;
    case kMcr: return mcr_;
    case kLsr:
        value = lsr_;
        lsr_ = static_cast<std::uint8_t>(lsr_ & ~kLsrErrors);
        break;
    case kMsr:
        value = msr_;
        msr_ = static_cast<std::uint8_t>(msr_ & ~kMsrDeltas);
        break;
    case kScr: return scr_;
    default: return 0xFF;
    }
    update_irq();
    return value;
}

void Uart::write(std::uint16_t port, std::uint8_t value) {
    switch (static_cast<std::uint16_t>(port - base_)) {
    case kRbrThrDll:
        if (lcr_ & kLcrDlab) {
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
            return;
        }
        thre_pending_ = false;
        if (tsr_) {
            thr_ = value;  // overwrites a byte still waiting, as the hardware does
            lsr_ = static_cast<std::uint8_t>(lsr_ & ~kLsrThre);
        } else {
            tsr_ = value;
            lsr_ = static_cast<std::uint8_t>(lsr_ & ~kLsrTemt);
            thre_pending_ = true;  // the holding register emptied into the shift register
            start_transmit();
        }
        break;
    case kIerDlm:
        if (lcr_ & kLcrDlab) {
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
            return;
        }
        // Enabling the transmit interrupt while the holding register is empty raises it.
        if ((value & kIerThre) && !(ier_ & kIerThre) && (lsr_ & kLsrThre)) thre_pending_ = true;
        ier_ = value & kIerAll;
        break;
    case kIir: return;  // no FIFO control on this UART
    case kLcr: {
        lcr_ = value;
        // The line hears of a new speed once the divisor latch is closed again, so a divisor
        // written one byte at a time never reaches it half done; and a character already in
        // the shift register goes out whole at the speed it started with.
        if (!(lcr_ & kLcrDlab) && line_ && !tsr_ && format() != pushed_format_) push_format();
        return;
    }
    case kMcr: {
        std::uint8_t old = mcr_;
        mcr_ = value & kMcrAll;
        bool loop = mcr_ & kMcrLoop;
        if (loop) {
            // Loopback: the outputs feed the modem-status inputs inside the chip.
            ModemInputs in;
            in.cts = mcr_ & kMcrRts;
            in.dsr = mcr_ & kMcrDtr;
            in.ri = mcr_ & kMcrOut1;
            in.dcd = mcr_ & kMcrOut2;
            set_msr_lines(in);
        } else if (old & kMcrLoop) {
            set_msr_lines(line_ ? line_->modem_inputs() : ModemInputs{});
        }
        update_irq();
        if (line_ && ((old ^ mcr_) & (kMcrDtr | kMcrRts | kMcrLoop)))
            line_->set_modem_outputs(!loop && (mcr_ & kMcrDtr), !loop && (mcr_ & kMcrRts));
        return;
    }
    case kLsr:
    case kMsr: return;  // factory test registers
    case kScr: scr_ = value; return;
    default: return;
    }
    update_irq();
}

void Uart::push_format() {
    pushed_format_ = format();
    line_->set_format(pushed_format_);
}

void Uart::start_transmit(bool back_to_back) {
    const Micros now = clock_.now();
    const Micros ct = format().char_time();
    if (line_ && line_->paces_itself() && !(mcr_ & kMcrLoop)) {
        // The line keeps the wire's pace: the character goes to it as it starts, and the
        // UART runs up to a FIFO's worth ahead; once that is full it takes more when half
        // has gone. The FIFO holds a whole frame of the programs' links, so a host writes
        // each frame in one write(); and at least 8 ms of the wire, so a busy host that wakes
        // a few milliseconds late still finds the wire busy.
        constexpr Micros kAheadChars = 512, kAheadTime = 8 * kMicrosPerMs;
        const Micros ahead = std::max(kAheadChars * ct, kAheadTime);
        line_->transmit(*tsr_);
        tsr_handed_ = true;
        wire_free_at_ = std::max(wire_free_at_, now) + ct;
        const Micros backlog = wire_free_at_ - now;
        tx_due_ = backlog <= ahead ? now : wire_free_at_ - ahead / 2;
        // With room in the FIFO the holding register empties at once, as a FIFO's would.
        if (tx_due_ <= now && !in_transmit_done_) {
            transmit_done();
            return;
        }
        tx_event_ = scheduler_.schedule_at(tx_due_, [this] { transmit_done(); });
        return;
    }
    // A character that follows another starts when that one was due to end, so a host that
    // wakes late does not stretch the line (at most one character time is made up).
    const Micros start = back_to_back ? std::max(tx_due_, now - ct) : now;
    tx_due_ = start + ct;
    tx_event_ = scheduler_.schedule_at(tx_due_, [this] { transmit_done(); });
}

void Uart::transmit_done() {
    tx_event_.reset();
    // A character that follows goes to the line from here, but is finished by an event.
    struct Guard {
        bool& flag;
        bool was;
        ~Guard() { flag = was; }
    } guard{in_transmit_done_, std::exchange(in_transmit_done_, true)};
    std::uint8_t byte = *tsr_;
    tsr_.reset();
    bool more = thr_.has_value();
    if (more) {
        tsr_ = thr_;
        thr_.reset();
        lsr_ |= kLsrThre;
        thre_pending_ = true;
    } else {
        lsr_ |= kLsrTemt;
    }
    update_irq();
    const bool handed = std::exchange(tsr_handed_, false);
    if (mcr_ & kMcrLoop) receive_from_wire(byte, false);
    else if (line_ && !handed) line_->transmit(byte);
    // A speed change made while the character was going out reaches the line after it.
    if (line_ && !(lcr_ & kLcrDlab) && format() != pushed_format_) push_format();
    if (more) start_transmit(true);
}

void Uart::drain_to_line() {
    while (tsr_) {
        if (tx_event_) scheduler_.cancel(*tx_event_);
        transmit_done();
    }
}

void Uart::discard_input() {
    if (line_) line_->discard_input();
    lsr_ = static_cast<std::uint8_t>(lsr_ & ~(kLsrDataReady | kLsrErrors));
    update_irq();
}

bool Uart::holds_unread() const { return (lsr_ & kLsrDataReady) != 0 && !(mcr_ & kMcrLoop); }

void Uart::line_dropped(std::uint64_t count) {
    if (count == 0) return;
    lsr_ |= kLsrOverrun;
    update_irq();
}

void Uart::receive_byte(std::uint8_t byte, bool framing_error) {
    if (mcr_ & kMcrLoop) return;  // the receiver listens to the transmitter only
    receive_from_wire(byte, framing_error);
}

void Uart::receive_from_wire(std::uint8_t byte, bool framing_error) {
    last_received_ = clock_.now();
    if (lsr_ & kLsrDataReady) lsr_ |= kLsrOverrun;
    rbr_ = static_cast<std::uint8_t>(byte & ((1u << (5 + (lcr_ & kLcrWordLength))) - 1));
    lsr_ |= kLsrDataReady;
    if (framing_error) lsr_ |= kLsrFraming;
    update_irq();
}

void Uart::modem_inputs_changed(ModemInputs inputs) {
    if (mcr_ & kMcrLoop) return;
    set_msr_lines(inputs);
    update_irq();
}

void Uart::set_msr_lines(const ModemInputs& inputs) {
    std::uint8_t lines = msr_lines(inputs);
    std::uint8_t changed = static_cast<std::uint8_t>((msr_ ^ lines) & kMsrLines);
    std::uint8_t deltas = static_cast<std::uint8_t>(msr_ & kMsrDeltas);
    if (changed & kMsrCts) deltas |= kMsrDeltaCts;
    if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
    if ((changed & kMsrRi) && !(lines & kMsrRi)) deltas |= kMsrTrailingRi;
    if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
    msr_ = static_cast<std::uint8_t>(lines | deltas);
}

}  // namespace pc
