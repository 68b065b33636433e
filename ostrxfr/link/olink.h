// Serial link driver and frame layer of the PC utility: one COM port driven through the
// registers of an 8250/16450 UART and the 8259, reception by interrupt into a 256-byte ring,
// polled transmission, tick-driven time-outs, frames with ACK/NAK and five attempts, the
// ENQ/ACK probe, speed changes and the critical-error handler.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "pc/cpu.h"

namespace pc {
class Machine;
}

namespace ostrxfr {

// Control bytes on the line.
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;

// Time-outs in timer ticks (about 18.2 a second).
constexpr std::uint16_t kTicksByte = 18;        // each transmitted byte; first length byte
constexpr std::uint16_t kTicksFrameByte = 36;   // every further byte of a received frame
constexpr std::uint16_t kTicksAnswer = 55;      // the answer to a frame; sending ACK or NAK
constexpr std::uint16_t kTicksFrameStart = 91;  // the start of a frame
// Bytes other than ACK or NAK after a frame each restart the answer wait, up to this in all.
constexpr std::uint16_t kTicksAnswerCeiling = 4 * kTicksAnswer;

constexpr int kFrameAttempts = 5;
// The longest frame the handheld sends: a data block of a receive.
constexpr std::size_t kLargestFrame = 1024;
constexpr std::size_t kRingSize = 256;

// Speed index -> UART divisor -> baud.
struct LinkSpeed {
    std::uint16_t divisor;
    std::uint32_t baud;
};
constexpr std::array<LinkSpeed, 6> kLinkSpeeds = {
    {{96, 1200}, {48, 2400}, {24, 4800}, {12, 9600}, {6, 19200}, {3, 38400}}};

// Results of the public operations.
enum OlinkResult : std::int16_t {
    kOlinkOk = 0,
    kOlinkAlreadyOpen = 1,   // olink_open
    kOlinkNotOpen = 2,       // olink_close
    kOlinkNoUart = 3,        // olink_open
    kOlinkNoAnswer = 4,      // olink_probe
    kOlinkSpeedRefused = 5,  // olink_set_speed
};

// The port and its driver state, one per run.
struct LinkPortState {
    std::uint16_t open = 0;
    std::uint16_t critical_handler = 0;
    // base + 0 .. base + 6: RBR/THR/DLL, IER/DLM, IIR, LCR, MCR, LSR, MSR.
    std::uint16_t reg_data = 0, reg_ier = 0, reg_iir = 0, reg_lcr = 0, reg_mcr = 0, reg_lsr = 0, reg_msr = 0;
    std::uint8_t irq = 0;
    std::uint8_t irq_mask_bit = 0;
    // As found at open.
    std::uint8_t saved_ier = 0, saved_mcr = 0, saved_lcr = 0, saved_dll = 0, saved_dlm = 0;
    pc::InterruptVector saved_irq_vector, saved_tick_vector, saved_critical_vector;
    std::array<std::uint8_t, kRingSize> ring{};
    std::uint16_t head = 0;
    std::uint16_t tail = 0;
    std::uint16_t transmit_countdown = 0;
    std::uint16_t receive_countdown = 0;
    std::uint8_t send_attempts = 0;
    std::uint8_t receive_attempts = 0;
    std::uint16_t received_length = 0;
    std::uint8_t running_sum = 0;
    std::size_t awaiting = 0;    // bytes of the frame being received still to come (0: none known)
    std::uint32_t baud = 38400;  // the speed set last, for the bound on a frame's time
};

// How a frame exchange ended: `ok`, or why it failed, counted over its attempts.
struct FrameResult {
    bool ok = false;
    bool receiving = false;  // receive_frame (else send_frame)
    std::uint8_t attempts = 0;
    std::uint8_t no_answer = 0;    // send: no ACK or NAK in time; receive: no frame began in time
    std::uint8_t refused = 0;      // send: answered with NAK
    std::uint8_t cut_off = 0;      // receive: the frame stopped part way
    std::uint8_t bad_sum = 0;      // receive
    std::uint8_t too_long = 0;     // receive: longer than the room for it
    std::uint8_t too_short = 0;    // receive: shorter than a reply of its kind
    std::uint16_t wait_ticks = 0;  // what each attempt without an answer waited
    std::size_t room = 0;          // the room a frame too long did not fit
    bool port_stuck = false;       // the UART did not take a byte in time
    bool stopped = false;          // ended by a stop (ESC or a signal)
    explicit operator bool() const { return ok; }
};
// The cause in words, for messages and the trace: "no answer for 5 s after 5 tries",
// "5 frames with a bad sum", "1 frame with a bad sum, no answer for 5 s in 4 of 5 tries".
std::string describe_failure(const FrameResult& r);

// A stop asked for during a session: ESC read during a wait (signal 0), or a termination
// signal. The exchange in flight goes on for a while, so that a frame on its way is taken
// and answered and the handheld is not left waiting; then every wait gives up at once.
struct LinkStop {
    bool requested = false;
    int signal = 0;
    std::uint32_t since = 0;   // tick of the request, or of the start of telling the handheld
    std::uint32_t window = 0;  // ticks from `since` during which waits go on
};

// One block of a transfer that the other side has taken.
struct BlockDone {
    bool checking = false;         // a read-back that compares, not the transfer itself
    std::uint64_t bytes_done = 0;  // of this pass, acknowledged
    char spinner = '|';            // the spinner's next character
};

// Everything the link library keeps for one run: the machine it drives, the port, the
// command buffer of the link commands, the progress spinner's index and who is told of
// each block (unset: the spinner is written at the cursor).
struct Olink {
    explicit Olink(pc::Machine& m) : machine(m) {}
    // Puts back vectors and the UART if the owner forgot to close (no interrupt point is made).
    ~Olink();
    Olink(const Olink&) = delete;
    Olink& operator=(const Olink&) = delete;

    pc::Machine& machine;
    LinkPortState port;
    std::array<std::uint8_t, 68> command_buffer{};
    std::uint8_t spinner_index = 0;
    std::function<void(const BlockDone&)> on_block;
    // Asked for and not yet taken (take_stop).
    LinkStop stop;
    // The last frame exchange that failed, for the message that reports it.
    FrameResult last_failure;
    // The status with which the handheld refused the last transfer's request (0: it took it).
    std::uint8_t refused_with = 0;
};

// Asks the session to stop: `signal` 0 for ESC, else the termination signal. ESC lets the
// exchange in flight go on for as long as a whole frame may take at the line's speed; a
// signal for under a second. A signal replaces an ESC asked for before.
void request_stop(Olink& link, int signal);
bool stop_requested(const Olink& link);
// Whether the time the stop leaves the exchange in flight has run out.
bool stop_due(const Olink& link);
// The handheld is now told of the stop (the abort request; the end of an aborted send):
// those frames get a short time of their own, less for a signal.
void begin_telling(Olink& link);
// The stop asked for, if any; clears it.
std::optional<LinkStop> take_stop(Olink& link);

// The most a frame of `length` data bytes may take to arrive at `baud`, in ticks: its bytes
// at the line's speed and half as long again (a busy host, an adapter that holds bytes
// back), plus the wait for one further byte.
std::uint32_t frame_ticks(std::uint32_t baud, std::size_t length);

// Public operations (the front end).
std::int16_t olink_open(Olink& link, std::uint16_t base, std::uint16_t irq);
std::int16_t olink_close(Olink& link);
std::int16_t olink_set_speed(Olink& link, std::uint16_t index, std::uint16_t tell);
std::int16_t olink_probe(Olink& link);
// 1 when it installed the handler, 0 when it removed it.
std::int16_t olink_swap_critical_handler(Olink& link);

// The critical-error handler's answer for DOS's error information: 3 (fail) for a non-disk
// error (bit 7) or when failing is allowed (bit 3), else 2 (terminate).
std::uint8_t critical_error_answer(std::uint8_t error_info);

// Frame layer (the link commands). A wait longer than a tick looks for ESC once a tick (ESC
// asks for a stop), and gives up once a stop is due. A failed exchange is kept in
// `last_failure` and its cause written into the line's trace.
std::optional<std::uint8_t> read_byte(Olink& link, std::uint16_t ticks);
bool send_byte(Olink& link, std::uint8_t byte, std::uint16_t ticks);
// Sends every byte (18 ticks each); `sum` gets the 8-bit sum of the bytes sent.
bool send_raw(Olink& link, std::span<const std::uint8_t> bytes, std::uint8_t* sum = nullptr);
FrameResult send_frame(Olink& link, std::span<const std::uint8_t> data);
// Receives one frame into `destination`; a frame longer than the room, or shorter than
// `min_length` (the least a reply of its kind holds), is a bad attempt (NAK). On success
// `length` is the data length (the data ends at destination.data() + length).
FrameResult receive_frame(Olink& link, std::span<std::uint8_t> destination, std::uint16_t& length,
                          std::size_t min_length = 0);
// As receive_frame, but a good frame is answered with EOT and a missing start gives up at once.
FrameResult receive_final_frame(Olink& link, std::span<std::uint8_t> destination, std::uint16_t& length,
                                std::size_t min_length = 0);

}  // namespace ostrxfr
