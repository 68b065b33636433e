// Serial link driver and frame layer: the UART and 8259 programming, the receive and tick
// handlers, bytes with tick time-outs, frames with ACK/NAK, the probe and speed changes.
#include "ostrxfr/link/olink.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pc/io_registers.h"
#include "pc/machine.h"

namespace ostrxfr {

namespace {

using pc::kLcrDlab, pc::kLcr8N1, pc::kLsrThre, pc::kLsrTemt, pc::kPicMaskPort;
// OUT2 is part of the set because on a PC it gates the UART's interrupt line to the 8259; without
// it receive_interrupt would never run.
constexpr std::uint8_t kMcrDtrRtsOut2 = pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2;
// 38400 baud in kLinkSpeeds, the same speed LinkPortState::baud starts with, so frame_ticks fits
// the line before any olink_set_speed.
constexpr std::uint16_t kOpenDivisor = 3;
// A UART that never clears its condition cannot hold the handler forever.
constexpr int kMaxBytesPerInterrupt = 256;

// Slot 255 is followed by 0. head is the next slot to fill and tail the next to read, so head ==
// tail means empty.
std::uint16_t next_slot(std::uint16_t slot) { return static_cast<std::uint16_t>((slot + 1) % kRingSize); }

void clear_ring(Olink& link) {
    pc::InterruptGuard off(link.machine);
    link.port.head = 0;
    link.port.tail = 0;
}

// The receive interrupt: empty the UART into the ring, or pass on when it has nothing.
void receive_interrupt(Olink& link) {
    pc::Machine& m = link.machine;
    LinkPortState& p = link.port;
    // No end-of-interrupt is sent on this path: the handler found at open gets the interrupt as it
    // came.
    if (m.inb(p.reg_iir) & pc::kIirNone) {
        p.saved_irq_vector();
        return;
    }
    int taken = 0;
    do {
        std::uint8_t byte = m.inb(p.reg_data);
        std::uint16_t next = next_slot(p.head);
        // One slot stays free to tell full from empty, so the ring holds 255 bytes. With head 9
        // and tail 10 the ring is full: the byte has been read from the UART, which clears its
        // condition, but is dropped.
        if (next != p.tail) {
            p.ring[p.head] = byte;
            p.head = next;
        }
    } while (++taken < kMaxBytesPerInterrupt && !(m.inb(p.reg_iir) & pc::kIirNone));
    // The 8259 holds back this line and those of lower priority until it is told that the
    // interrupt is done.
    m.outb(pc::kPicCommandPort, pc::kPicEoi);
}

// Runs the time-outs of wait_transmitter, read_byte and send_frame: they set a countdown and poll
// it until it reaches 0, where it stays. The first tick may come right after the start, so a wait
// of 18 ticks lasts between 17 and 18.
void tick_interrupt(Olink& link) {
    LinkPortState& p = link.port;
    if (p.transmit_countdown) --p.transmit_countdown;
    if (p.receive_countdown) --p.receive_countdown;
    p.saved_tick_vector();
}

// Waits for the transmit holding register to empty.
bool wait_transmitter(Olink& link, std::uint16_t ticks) {
    pc::Machine& m = link.machine;
    link.port.transmit_countdown = ticks;
    while (!(m.inb(link.port.reg_lsr) & kLsrThre)) {
        if (link.port.transmit_countdown == 0) return false;
        m.idle();
    }
    return true;
}

// Looked at once a tick during a wait: ESC asks for a stop (any other key is taken and ignored).
void look_for_escape(Olink& link, std::uint32_t& looked_at) {
    constexpr std::uint8_t kEsc = 0x1B;
    pc::Machine& m = link.machine;
    if (m.bios_ticks() == looked_at) return;
    looked_at = m.bios_ticks();
    if (m.keyboard().key_waiting() && m.keyboard().read_key().ascii == kEsc && !link.stop.requested)
        request_stop(link, 0);
}

// On the host clock, tells the machine what a wait for a received byte needs: that byte, or
// the rest of a frame whose length is known, and no tick before the wait's time-out or the end
// of a stop's window. The host then reads the line in chunks and sleeps through the ticks.
// True when it promised (the wait then looks for ESC at each wake-up, not once a tick).
bool promise_next_look(Olink& link) {
    pc::Machine& m = link.machine;
    if (m.clock().is_virtual()) return false;
    const LinkPortState& p = link.port;
    std::int64_t ticks = p.receive_countdown;
    if (link.stop.requested)
        ticks = std::min<std::int64_t>(ticks, std::int64_t{link.stop.since} + link.stop.window - m.bios_ticks());
    m.wake_by(m.tick_after(std::max<std::int64_t>(ticks, 1)));
    m.await_input(p.reg_data, std::max<std::size_t>(p.awaiting, 1));
    return true;
}

// What the trace shows of the frame layer: each bad attempt, and the failure that ends an exchange.
void note(Olink& link, const std::string& text) { link.machine.note_on_line(link.port.reg_data, text); }

FrameResult failed(Olink& link, FrameResult r) {
    r.ok = false;
    link.last_failure = r;
    note(link, std::string(r.receiving ? "receive" : "send") + " failed: " + describe_failure(r));
    return r;
}

// Ticks left of a wait of `limit` ticks that began at `start` (0 once it is over).
std::uint16_t ticks_left(const Olink& link, std::uint32_t start, std::uint32_t limit) {
    const std::uint32_t spent = link.machine.bios_ticks() - start;
    // With a limit of 220 and 180 ticks spent, 40 are left. The cap makes the result fit the
    // 16-bit countdowns; a longer limit still holds, since it is worked out afresh for each byte.
    return spent >= limit ? 0 : static_cast<std::uint16_t>(std::min<std::uint32_t>(limit - spent, 0xFFFF));
}

// A byte within both the per-byte wait and what is left of the whole wait.
std::optional<std::uint8_t> read_byte_within(Olink& link, std::uint16_t ticks, std::uint32_t start,
                                             std::uint32_t limit) {
    const std::uint16_t left = ticks_left(link, start, limit);
    if (left == 0) return std::nullopt;
    return read_byte(link, std::min(ticks, left));
}

// Why one attempt at receiving a frame went wrong.
enum class BadFrame { None, NoStart, CutOff, BadSum, TooLong, TooShort };

const char* bad_frame_text(BadFrame bad) {
    switch (bad) {
    case BadFrame::NoStart: return "not begun in 5 s";
    case BadFrame::CutOff: return "cut off part way";
    case BadFrame::BadSum: return "with a bad sum";
    case BadFrame::TooLong: return "too long";
    case BadFrame::TooShort: return "too short";
    case BadFrame::None: break;
    }
    return "good";
}

FrameResult receive_frame_impl(Olink& link, std::span<std::uint8_t> destination, std::uint16_t& length,
                               std::size_t min_length, bool final) {
    LinkPortState& p = link.port;
    FrameResult r;
    r.receiving = true;
    p.receive_attempts = 0;
    length = 0;
    for (;;) {
        ++r.attempts;
        BadFrame bad = BadFrame::NoStart;
        std::optional<std::uint8_t> byte;
        // Bytes before the start are skipped, but only for as long as a start may take.
        const std::uint32_t waiting_since = link.machine.bios_ticks();
        do {
            byte = read_byte_within(link, kTicksFrameStart, waiting_since, kTicksFrameStart);
        } while (byte && *byte != kStx);
        if (byte) {
            bad = BadFrame::CutOff;
            const std::uint32_t started = link.machine.bios_ticks();
            std::optional<std::uint8_t> lo = read_byte(link, kTicksByte);
            std::optional<std::uint8_t> hi = lo ? read_byte(link, kTicksFrameByte) : std::nullopt;
            if (hi) {
                p.received_length = static_cast<std::uint16_t>(*lo | (*hi << 8));
                p.running_sum = 0;
                p.awaiting = std::size_t{p.received_length} + 1;  // the data and the sum
                struct Done {
                    std::size_t& awaiting;
                    ~Done() { awaiting = 0; }
                } done{p.awaiting};
                // A frame that trickles in cannot hold the line for longer than its length allows.
                const std::uint32_t limit = frame_ticks(p.baud, p.received_length);
                bool complete = true;
                for (std::size_t i = 0; i < p.received_length; ++i) {
                    std::optional<std::uint8_t> data = read_byte_within(link, kTicksFrameByte, started, limit);
                    if (!data) {
                        complete = false;
                        break;
                    }
                    p.running_sum = static_cast<std::uint8_t>(p.running_sum + *data);
                    // A frame longer than the room is read to its end but not stored.
                    if (i < destination.size()) destination[i] = *data;
                }
                std::optional<std::uint8_t> sum =
                    complete ? read_byte_within(link, kTicksFrameByte, started, limit) : std::nullopt;
                if (sum) {
                    bad = *sum != p.running_sum                    ? BadFrame::BadSum
                          : p.received_length > destination.size() ? BadFrame::TooLong
                          : p.received_length < min_length         ? BadFrame::TooShort
                                                                   : BadFrame::None;
                }
            }
        }
        // A good frame is answered even when a stop is due: the handheld waits for the answer.
        if (bad == BadFrame::None) {
            if (!send_byte(link, final ? kEot : kAck, kTicksAnswer)) {
                r.port_stuck = true;
                return failed(link, r);
            }
            length = p.received_length;
            r.ok = true;
            return r;
        }
        if (stop_due(link)) {
            r.stopped = true;
            return failed(link, r);
        }
        switch (bad) {
        case BadFrame::NoStart:
            ++r.no_answer;
            r.wait_ticks = kTicksFrameStart;
            break;
        case BadFrame::CutOff: ++r.cut_off; break;
        case BadFrame::BadSum: ++r.bad_sum; break;
        case BadFrame::TooLong:
            ++r.too_long;
            r.room = destination.size();
            break;
        case BadFrame::TooShort: ++r.too_short; break;
        case BadFrame::None: break;
        }
        if (bad == BadFrame::NoStart && final) return failed(link, r);
        if (++p.receive_attempts >= kFrameAttempts) return failed(link, r);
        note(link, "receive: attempt " + std::to_string(r.attempts) + " " + bad_frame_text(bad) + ", NAK");
        if (!send_byte(link, kNak, kTicksAnswer)) {
            r.port_stuck = true;
            return failed(link, r);
        }
    }
}

// Puts the UART, the controller's mask and the two vectors back as olink_open found them.
// Through the machine each register access is an interrupt point, as in a program; straight
// on the bus (a run that unwinds) none is.
void restore_port(Olink& link, bool interrupt_points) {
    pc::Machine& m = link.machine;
    LinkPortState& p = link.port;
    auto in = [&](std::uint16_t port) { return interrupt_points ? m.inb(port) : m.io().read(port); };
    auto out = [&](std::uint16_t port, std::uint8_t value) {
        if (interrupt_points) m.outb(port, value);
        else m.io().write(port, value);
    };
    out(p.reg_ier, 0);
    out(kPicMaskPort, static_cast<std::uint8_t>(in(kPicMaskPort) | p.irq_mask_bit));
    out(p.reg_lcr, kLcrDlab);
    out(p.reg_ier, p.saved_dlm);
    out(p.reg_data, p.saved_dll);
    out(p.reg_lcr, p.saved_lcr);
    out(p.reg_mcr, p.saved_mcr);
    out(p.reg_ier, p.saved_ier);
    m.set_vector(pc::irq_vector(p.irq), p.saved_irq_vector);
    m.set_vector(pc::kVectorUserTick, p.saved_tick_vector);
    p.saved_irq_vector = {};
    p.saved_tick_vector = {};
    p.open = 0;
}

}  // namespace

Olink::~Olink() {
    // No interrupt point is made, so this is safe while a run unwinds.
    if (port.open) restore_port(*this, false);
    if (port.critical_handler) {
        machine.set_vector(pc::kVectorCriticalError, port.saved_critical_vector);
        port.critical_handler = 0;
    }
}

std::int16_t olink_open(Olink& link, std::uint16_t base, std::uint16_t irq) {
    pc::Machine& m = link.machine;
    LinkPortState& p = link.port;
    if (p.open) return kOlinkAlreadyOpen;
    if (irq > 7) return kOlinkNoUart;  // master controller only

    const std::uint16_t lcr = static_cast<std::uint16_t>(base + pc::kLcr);
    std::uint8_t found = m.inb(lcr);
    m.outb(lcr, static_cast<std::uint8_t>(found | kLcrDlab));
    if (!(m.inb(lcr) & kLcrDlab)) return kOlinkNoUart;
    m.outb(lcr, static_cast<std::uint8_t>(found & ~kLcrDlab));
    if (m.inb(lcr) & kLcrDlab) return kOlinkNoUart;

    p.reg_data = base;
    p.reg_ier = static_cast<std::uint16_t>(base + pc::kIerDlm);
    p.reg_iir = static_cast<std::uint16_t>(base + pc::kIir);
    p.reg_lcr = lcr;
    p.reg_mcr = static_cast<std::uint16_t>(base + pc::kMcr);
    p.reg_lsr = static_cast<std::uint16_t>(base + pc::kLsr);
    p.reg_msr = static_cast<std::uint16_t>(base + pc::kMsr);
    p.irq = static_cast<std::uint8_t>(irq);
    p.irq_mask_bit = pc::pic_irq_bit(irq);

    p.saved_ier = m.inb(p.reg_ier);
    p.saved_mcr = m.inb(p.reg_mcr);
    p.saved_lcr = m.inb(p.reg_lcr);
    m.outb(p.reg_lcr, static_cast<std::uint8_t>(p.saved_lcr | kLcrDlab));
    p.saved_dll = m.inb(p.reg_data);
    p.saved_dlm = m.inb(p.reg_ier);
    m.outb(p.reg_ier, 0);

    for (int pass = 0; pass < 2; ++pass) {
        m.inb(p.reg_lsr);
        m.inb(p.reg_data);
        m.inb(p.reg_iir);
        m.inb(p.reg_msr);
    }

    m.outb(p.reg_lcr, kLcrDlab);
    m.outb(p.reg_ier, static_cast<std::uint8_t>(kOpenDivisor >> 8));
    m.outb(p.reg_data, static_cast<std::uint8_t>(kOpenDivisor & 0xFF));
    m.outb(p.reg_lcr, kLcr8N1);
    m.outb(p.reg_ier, 0);
    m.outb(p.reg_mcr, kMcrDtrRtsOut2);

    Olink* self = &link;
    p.saved_irq_vector = m.get_vector(pc::irq_vector(p.irq));
    m.set_vector(pc::irq_vector(p.irq), pc::InterruptVector([self] { receive_interrupt(*self); }));
    p.saved_tick_vector = m.get_vector(pc::kVectorUserTick);
    m.set_vector(pc::kVectorUserTick, pc::InterruptVector([self] { tick_interrupt(*self); }));

    m.outb(kPicMaskPort, static_cast<std::uint8_t>(m.inb(kPicMaskPort) & ~p.irq_mask_bit));

    p.head = 0;
    p.tail = 0;
    m.inb(p.reg_data);
    m.inb(p.reg_data);
    m.outb(p.reg_ier, pc::kIerReceived);
    p.open = 1;
    return kOlinkOk;
}

std::int16_t olink_close(Olink& link) {
    pc::Machine& m = link.machine;
    LinkPortState& p = link.port;
    if (!p.open) return kOlinkNotOpen;
    // The last byte sent (an ACK, say) leaves at the link's speed before the old one is back.
    m.drain_transmitter(p.reg_data);
    restore_port(link, true);
    return kOlinkOk;
}

std::int16_t olink_set_speed(Olink& link, std::uint16_t index, std::uint16_t tell) {
    pc::Machine& m = link.machine;
    LinkPortState& p = link.port;
    if (!p.open || index >= kLinkSpeeds.size()) return kOlinkSpeedRefused;
    if (tell) {
        const std::uint8_t request[2] = {'B', static_cast<std::uint8_t>(index)};
        if (!send_frame(link, request)) return kOlinkSpeedRefused;
    }
    const std::uint16_t divisor = kLinkSpeeds[index].divisor;
    p.baud = kLinkSpeeds[index].baud;
    // What is still going out (the end of a download image) leaves at the speed it began at.
    m.drain_transmitter(p.reg_data);
    {
        pc::InterruptGuard off(m);
        std::uint8_t lcr = m.inb(p.reg_lcr);
        m.outb(p.reg_lcr, static_cast<std::uint8_t>(lcr | kLcrDlab));
        m.outb(p.reg_ier, static_cast<std::uint8_t>(divisor >> 8));
        m.outb(p.reg_data, static_cast<std::uint8_t>(divisor & 0xFF));
        m.outb(p.reg_lcr, static_cast<std::uint8_t>(lcr & ~kLcrDlab));
        if (tell) {
            p.head = 0;
            p.tail = 0;
        }
    }
    if (!tell) return kOlinkOk;
    for (int attempt = 0; attempt < kFrameAttempts; ++attempt) {
        if (!send_byte(link, kEnq, kTicksByte)) continue;
        std::optional<std::uint8_t> answer = read_byte(link, kTicksByte);
        if (answer && *answer == kAck) return kOlinkOk;
    }
    return kOlinkSpeedRefused;
}

std::int16_t olink_probe(Olink& link) {
    // Bytes still arriving from an earlier session would hide the answer.
    link.machine.discard_input(link.port.reg_data);
    clear_ring(link);
    if (!send_byte(link, kEnq, kTicksByte)) return kOlinkNoAnswer;
    // Up to two other bytes may come ahead of the ACK.
    for (int i = 0; i < 3; ++i) {
        std::optional<std::uint8_t> byte = read_byte(link, kTicksByte);
        if (!byte) return kOlinkNoAnswer;
        if (*byte == kAck) return kOlinkOk;
    }
    return kOlinkNoAnswer;
}

std::uint8_t critical_error_answer(std::uint8_t error_info) {
    constexpr std::uint8_t kNotDiskError = 0x80, kFailAllowed = 0x08;
    constexpr std::uint8_t kFail = 3, kTerminate = 2;
    // 0x08 and 0x80 each give 3, and 0x00 gives 2.
    return (error_info & (kNotDiskError | kFailAllowed)) ? kFail : kTerminate;
}

// Each call switches to the other state, so calls must come in pairs. The port need not be open.
std::int16_t olink_swap_critical_handler(Olink& link) {
    pc::Machine& m = link.machine;
    LinkPortState& p = link.port;
    if (!p.critical_handler) {
        p.saved_critical_vector = m.get_vector(pc::kVectorCriticalError);
        // This host's DOS never prompts on a device error (its calls simply fail), so the
        // handler has nothing to suppress; it holds the vector so that the state is kept.
        m.set_vector(pc::kVectorCriticalError, pc::InterruptVector([] {}));
        p.critical_handler = 1;
        return 1;
    }
    m.set_vector(pc::kVectorCriticalError, p.saved_critical_vector);
    p.saved_critical_vector = {};
    p.critical_handler = 0;
    return 0;
}

void request_stop(Olink& link, int signal) {
    // A signal's whole way out must fit the two seconds the host gives it.
    constexpr std::uint32_t kSignalWindow = 16;
    LinkStop& stop = link.stop;
    if (stop.requested && (signal == 0 || stop.signal != 0)) return;
    stop.requested = true;
    stop.signal = signal;
    stop.since = link.machine.bios_ticks();
    stop.window = signal ? kSignalWindow : frame_ticks(link.port.baud, kLargestFrame);
    note(link, signal ? "stop asked for by signal " + std::to_string(signal) : std::string("stop asked for by ESC"));
}

bool stop_requested(const Olink& link) { return link.stop.requested; }

bool stop_due(const Olink& link) {
    return link.stop.requested && link.machine.bios_ticks() - link.stop.since >= link.stop.window;
}

void begin_telling(Olink& link) {
    constexpr std::uint32_t kTellEsc = 18, kTellSignal = 8;
    if (!link.stop.requested) return;
    link.stop.since = link.machine.bios_ticks();
    link.stop.window = link.stop.signal ? kTellSignal : kTellEsc;
}

std::optional<LinkStop> take_stop(Olink& link) {
    if (!link.stop.requested) return std::nullopt;
    return std::exchange(link.stop, LinkStop{});
}

std::string describe_failure(const FrameResult& r) {
    auto count = [](unsigned n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::vector<std::string> parts;
    if (r.port_stuck) parts.emplace_back("the serial port did not send");
    if (r.refused) parts.push_back("refused (NAK) " + count(r.refused, "time", "times"));
    if (r.bad_sum) parts.push_back(count(r.bad_sum, "frame with a bad sum", "frames with a bad sum"));
    if (r.cut_off) parts.push_back(count(r.cut_off, "frame cut off part way", "frames cut off part way"));
    if (r.too_long)
        parts.push_back(count(r.too_long, "frame", "frames") + " longer than the " + std::to_string(r.room) +
                        " bytes expected");
    if (r.too_short)
        parts.push_back(count(r.too_short, "frame shorter than its reply", "frames shorter than their reply"));
    if (r.no_answer) {
        const unsigned seconds = (r.wait_ticks * 10u + 91u) / 182u;  // ticks to whole seconds, rounded
        std::string text = "no answer for " + std::to_string(seconds) + " s ";
        text += r.no_answer == r.attempts
                    ? "after " + count(r.no_answer, "try", "tries")
                    : "in " + std::to_string(r.no_answer) + " of " + count(r.attempts, "try", "tries");
        parts.push_back(text);
    }
    if (r.stopped) parts.emplace_back("stopped");
    if (parts.empty()) return "no cause recorded";
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) out += ", " + parts[i];
    return out;
}

std::uint32_t frame_ticks(std::uint32_t baud, std::size_t length) {
    constexpr std::uint64_t kBitsPerByte = 10, kTicksPerTenSeconds = 182;
    // Each byte takes 10 bits with its start and stop bit; the 4 extra bytes are STX, the two
    // length bytes and the sum.
    const std::uint64_t bits = (static_cast<std::uint64_t>(length) + 4) * kBitsPerByte;
    const std::uint64_t line = bits * kTicksPerTenSeconds / (std::max<std::uint32_t>(baud, 1) * std::uint64_t{10});
    // For 512 bytes at 1200 baud the line takes 78 ticks, and 78 + 39 + 36 + 1 gives 154. At 38400
    // baud it takes 2, and the result is 40.
    return static_cast<std::uint32_t>(line + line / 2 + kTicksFrameByte + 1);
}

std::optional<std::uint8_t> read_byte(Olink& link, std::uint16_t ticks) {
    LinkPortState& p = link.port;
    p.receive_countdown = ticks;
    std::uint32_t looked_at = link.machine.bios_ticks();
    while (p.head == p.tail) {
        if (p.receive_countdown == 0) return std::nullopt;
        look_for_escape(link, looked_at);
        if (stop_due(link)) return std::nullopt;
        if (promise_next_look(link)) looked_at = link.machine.bios_ticks() - 1;
        link.machine.idle();
    }
    std::uint8_t byte = p.ring[p.tail];
    p.tail = next_slot(p.tail);
    if (p.awaiting) --p.awaiting;
    return byte;
}

// True means the UART has taken the byte, not that it has left. This wait does not look for ESC.
bool send_byte(Olink& link, std::uint8_t byte, std::uint16_t ticks) {
    if (!wait_transmitter(link, ticks)) return false;
    link.machine.outb(link.port.reg_data, byte);
    return true;
}

bool send_raw(Olink& link, std::span<const std::uint8_t> bytes, std::uint8_t* sum) {
    std::uint8_t total = 0;
    for (std::uint8_t byte : bytes) {
        if (!wait_transmitter(link, kTicksByte)) {
            if (sum) *sum = total;
            return false;
        }
        total = static_cast<std::uint8_t>(total + byte);
        link.machine.outb(link.port.reg_data, byte);
    }
    if (sum) *sum = total;
    return true;
}

FrameResult send_frame(Olink& link, std::span<const std::uint8_t> data) {
    pc::Machine& m = link.machine;
    LinkPortState& p = link.port;
    const std::size_t length = data.size() > 0xFFFF ? 0xFFFF : data.size();
    data = data.first(length);
    FrameResult r;
    p.send_attempts = 0;
    for (;;) {
        ++r.attempts;
        std::uint8_t sum = 0;
        if (!send_byte(link, kStx, kTicksByte) ||
            !send_byte(link, static_cast<std::uint8_t>(length & 0xFF), kTicksByte) ||
            !send_byte(link, static_cast<std::uint8_t>(length >> 8), kTicksByte) || !send_raw(link, data, &sum) ||
            !wait_transmitter(link, kTicksByte)) {
            r.port_stuck = true;
            return failed(link, r);
        }
        // Whatever arrived so far is stale: the first byte read from here on answers this frame.
        clear_ring(link);
        m.outb(p.reg_data, sum);
        // The transmitter empties by itself; the bound only keeps a dead UART from hanging us.
        p.transmit_countdown = kTicksFrameStart;
        std::uint32_t looked_at = m.bios_ticks();
        while (!(m.inb(p.reg_lsr) & kLsrTemt) && p.transmit_countdown) {
            look_for_escape(link, looked_at);
            m.idle();
        }
        const std::uint32_t sent_at = m.bios_ticks();
        bool refused = false;
        for (;;) {
            std::optional<std::uint8_t> answer = read_byte_within(link, kTicksAnswer, sent_at, kTicksAnswerCeiling);
            if (!answer) break;
            if (*answer == kAck) {
                r.ok = true;
                return r;
            }
            if (*answer == kNak) {
                refused = true;
                break;
            }
        }
        if (stop_due(link)) {
            r.stopped = true;
            return failed(link, r);
        }
        if (refused) {
            ++r.refused;
        } else {
            ++r.no_answer;
            r.wait_ticks = kTicksAnswer;
        }
        if (++p.send_attempts >= kFrameAttempts) return failed(link, r);
        note(link, "send: attempt " + std::to_string(r.attempts) +
                       (refused ? " refused (NAK)" : " not answered in 3 s") + ", sending again");
    }
}

FrameResult receive_frame(Olink& link, std::span<std::uint8_t> destination, std::uint16_t& length,
                          std::size_t min_length) {
    return receive_frame_impl(link, destination, length, min_length, false);
}

FrameResult receive_final_frame(Olink& link, std::span<std::uint8_t> destination, std::uint16_t& length,
                                std::size_t min_length) {
    return receive_frame_impl(link, destination, length, min_length, true);
}

}  // namespace ostrxfr
