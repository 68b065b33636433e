// A pass-through endpoint that logs what crosses the line with its direction and time: byte by
// byte, or as the sentences or frames the line carries.
#include "pc/trace.h"

#include <algorithm>
#include <string>

namespace pc {

namespace {

constexpr std::uint8_t kStx = 0x02;
// A text line that has not met its LF is written once its direction has been quiet this long.
constexpr Micros kSentenceQuiet = 100 * kMicrosPerMs;
// A frame whose bytes stop for this long has been given up by its receiver (it waits 2 s a byte).
constexpr Micros kFrameQuiet = 2 * kMicrosPerSecond;
// A text line without an LF is written in pieces of at most this many bytes.
constexpr std::size_t kLongestLine = 4096;
// Data bytes a frame line shows in hex before " ...".
constexpr std::size_t kFrameShown = 16;

struct ControlName {
    std::uint8_t byte;
    const char* name;
};
constexpr ControlName kControlNames[] = {{0x04, "EOT"}, {0x05, "ENQ"}, {0x06, "ACK"}, {0x15, "NAK"}, {0x18, "CAN"}};

std::string time_text(Micros t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(t / kMicrosPerSecond),
                  static_cast<long long>(t % kMicrosPerSecond));
    return buf;
}

// One line of the trace: its time, then `text`.
void log_line(std::FILE* out, Micros now, std::string_view text) {
    if (!out) return;
    const std::string t = time_text(now);
    std::fprintf(out, "%s %.*s\n", t.c_str(), static_cast<int>(text.size()), text.data());
    std::fflush(out);
}

void log_byte(std::FILE* out, Micros now, const char* dir, std::uint8_t byte, bool framing_error) {
    if (!out) return;
    char shown = (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
    char text[32];
    std::snprintf(text, sizeof text, "%s %02X %c%s", dir, byte, shown, framing_error ? " framing-error" : "");
    log_line(out, now, text);
}

void append_escaped(std::string& out, std::uint8_t b) {
    switch (b) {
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\\': out += "\\\\"; return;
    default: break;
    }
    if (b < 0x20 || b >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
    } else {
        out += static_cast<char>(b);
    }
}

// True when `bytes`, from STX on, hold the whole frame its length bytes announce.
bool whole_frame(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes.size() == 4u + (bytes[1] | (bytes[2] << 8));
}

std::string control_text(std::uint8_t byte) {
    for (const ControlName& c : kControlNames)
        if (c.byte == byte) return c.name;
    char text[16];
    std::snprintf(text, sizeof text, "BYTE %02X", byte);
    return text;
}

}  // namespace

std::string trace_header(std::string_view program, const std::vector<std::string>& arguments) {
    std::string line = "# quendal-suite trace 1: " + std::string(program);
    for (const std::string& a : arguments) line += " " + escape_trace_text(a);
    return line;
}

std::string escape_trace_text(std::string_view bytes) {
    std::string out;
    for (char c : bytes) append_escaped(out, static_cast<std::uint8_t>(c));
    return out;
}

std::string hex_bytes(std::span<const std::uint8_t> bytes, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        if (i) out += separator;
        out += hex;
    }
    return out;
}

TracingEndpoint::TracingEndpoint(SerialEndpoint& inner, const Clock& clock, std::FILE* out, TraceForm form,
                                 std::string port)
    : inner_(inner), clock_(clock), out_(out), form_(form), port_(std::move(port)) {}

TracingEndpoint::~TracingEndpoint() { write_all_pending(); }

// Puts this object in the sink's place on the inner line. sink_ is set first, so a callback made
// during the inner attach already reaches the new sink; a null sink detaches the inner line too.
void TracingEndpoint::attach(SerialSink* sink) {
    sink_ = sink;
    inner_.attach(sink ? this : nullptr);
}

void TracingEndpoint::set_format(const LineFormat& format) {
    if (form_ != TraceForm::kBytes && format_ != format) {
        format_ = format;
        char text[48];
        std::snprintf(text, sizeof text, "SPEED %u %u%c%u", static_cast<unsigned>(format.baud),
                      static_cast<unsigned>(format.data_bits), format.parity, static_cast<unsigned>(format.stop_bits));
        line_event(text);
    }
    inner_.set_format(format);
}

void TracingEndpoint::transmit(std::uint8_t byte) {
    if (form_ == TraceForm::kBytes) {
        log_byte(out_, clock_.now(), "TX", byte, false);
    } else {
        write_overruns();
        take(tx_, byte, false);
    }
    inner_.transmit(byte);
}

void TracingEndpoint::set_modem_outputs(bool dtr, bool rts) {
    if (form_ != TraceForm::kBytes && outputs_ != std::pair(dtr, rts)) {
        outputs_ = std::pair(dtr, rts);
        remark(std::string("MODEM DTR=") + (dtr ? "1" : "0") + " RTS=" + (rts ? "1" : "0"));
    }
    inner_.set_modem_outputs(dtr, rts);
}

ModemInputs TracingEndpoint::modem_inputs() const {
    const ModemInputs in = inner_.modem_inputs();
    note_inputs(in);
    return in;
}

void TracingEndpoint::note_inputs(const ModemInputs& in) const {
    if (form_ == TraceForm::kBytes || inputs_ == in) return;
    inputs_ = in;
    remark(std::string("MODEM CTS=") + (in.cts ? "1" : "0") + " DSR=" + (in.dsr ? "1" : "0") +
           " DCD=" + (in.dcd ? "1" : "0") + " RI=" + (in.ri ? "1" : "0"));
}

void TracingEndpoint::receive_byte(std::uint8_t byte, bool framing_error) {
    if (form_ == TraceForm::kBytes) {
        log_byte(out_, clock_.now(), "RX", byte, framing_error);
    } else {
        // A byte that arrives before the last one was read overwrites it in the UART.
        if (sink_ && sink_->holds_unread()) ++overruns_;
        else write_overruns();
        take(rx_, byte, framing_error);
    }
    if (sink_) sink_->receive_byte(byte, framing_error);
}

void TracingEndpoint::modem_inputs_changed(ModemInputs inputs) {
    note_inputs(inputs);
    if (sink_) sink_->modem_inputs_changed(inputs);
}

bool TracingEndpoint::holds_unread() const { return sink_ && sink_->holds_unread(); }

void TracingEndpoint::line_dropped(std::uint64_t count) {
    note_dropped_line(count, "received bytes the line could not hold");
    if (sink_) sink_->line_dropped(count);
}

void TracingEndpoint::note_dropped(std::uint64_t count, std::string_view what) {
    note_dropped_line(count, what);
    inner_.note_dropped(count, what);
}

void TracingEndpoint::expect_input(std::size_t count) { inner_.expect_input(count); }

void TracingEndpoint::note_dropped_line(std::uint64_t count, std::string_view what) const {
    remark("DROP " + std::to_string(count) + " " + std::string(what));
}

void TracingEndpoint::receiver_emptied() { inner_.receiver_emptied(); }

void TracingEndpoint::discard_input() { inner_.discard_input(); }

void TracingEndpoint::note(std::string_view text) {
    inner_.note(text);
    remark("NOTE " + std::string(text));
}

void TracingEndpoint::finish() {
    inner_.finish();
    write_all_pending();
    if (out_) std::fflush(out_);
}

// A remark of the program's, or a change of the modem lines, does not cut a sentence or frame
// in progress: a sentence's checksum is judged at its CR, before its LF arrives, and RTS
// follows the receiving program's buffer while sentences come in. What has stopped coming is
// written first: a frame cut off, before the program's remark that it was.
void TracingEndpoint::remark(const std::string& text) const {
    if (!out_) return;
    if (form_ == TraceForm::kBytes) {
        log_line(out_, clock_.now(), text);
        return;
    }
    settle(clock_.now(), kSentenceQuiet);
    write_overruns();
    write_event(clock_.now(), text);
}

void TracingEndpoint::take(Pending& d, std::uint8_t byte, bool framing_error) const {
    const Micros now = clock_.now();
    settle(now);
    if (form_ == TraceForm::kFrames) {
        // The line carries one thing at a time: the other side speaking ends a frame cut short.
        Pending& other = &d == &tx_ ? rx_ : tx_;
        if (!other.bytes.empty()) write_pending(other);
        if (d.bytes.empty() && byte != kStx) {
            write_event(now, std::string(d.dir) + " " + control_text(byte) + (framing_error ? " ferr" : ""));
            return;
        }
    }
    d.bytes.push_back(byte);
    d.framing_errors.push_back(framing_error);
    d.last = now;
    if (form_ == TraceForm::kSentences) {
        if (byte == '\n' || d.bytes.size() >= kLongestLine) write_pending(d);
    } else if (whole_frame(d.bytes)) {
        write_pending(d);
    }
}

void TracingEndpoint::write_pending(Pending& d) const {
    if (d.bytes.empty()) return;
    std::string text = std::string(d.dir) + " ";
    if (form_ == TraceForm::kSentences) {
        for (std::size_t i = 0; i < d.bytes.size(); ++i) {
            if (d.framing_errors[i]) text += "\\!";
            append_escaped(text, d.bytes[i]);
        }
    } else {
        const std::span<const std::uint8_t> raw(d.bytes);
        std::size_t errors = 0;
        for (bool e : d.framing_errors) errors += e ? 1 : 0;
        if (whole_frame(raw)) {
            const std::span<const std::uint8_t> data = raw.subspan(3, raw.size() - 4);
            std::uint8_t sum = 0;
            for (std::uint8_t b : data) sum = static_cast<std::uint8_t>(sum + b);
            text += "FRAME len=" + std::to_string(data.size()) + " sum=" + (sum == raw.back() ? "ok" : "bad");
            if (!data.empty()) text += " " + hex_bytes(data.first(std::min(data.size(), kFrameShown)), " ");
            if (data.size() > kFrameShown) text += " ...";
        } else {
            // Cut short: what came of it, so that nothing the line carried is hidden.
            text += "CUT len=" + (raw.size() >= 3 ? std::to_string(raw[1] | (raw[2] << 8)) : std::string("?")) +
                    " got=" + std::to_string(raw.size() > 3 ? raw.size() - 3 : 0);
        }
        if (errors) text += " ferr=" + std::to_string(errors);
        text += " raw=" + hex_bytes(raw, "");
    }
    write_event(d.last, text);
    d.bytes.clear();
    d.framing_errors.clear();
}

void TracingEndpoint::settle(Micros now) const {
    settle(now, form_ == TraceForm::kSentences ? kSentenceQuiet : kFrameQuiet);
}

void TracingEndpoint::settle(Micros now, Micros quiet) const {
    // The one quiet longer ago goes first, so that the lines keep the order of their last bytes.
    Pending* first = tx_.last <= rx_.last ? &tx_ : &rx_;
    Pending* second = first == &tx_ ? &rx_ : &tx_;
    for (Pending* d : {first, second})
        if (!d->bytes.empty() && now - d->last > quiet) write_pending(*d);
}

void TracingEndpoint::write_all_pending() const {
    if (form_ == TraceForm::kBytes) return;
    Pending* first = tx_.last <= rx_.last ? &tx_ : &rx_;
    write_pending(*first);
    write_pending(first == &tx_ ? rx_ : tx_);
    write_overruns();
}

// A new speed or lost bytes: what came before is written first, as it stands.
void TracingEndpoint::line_event(const std::string& text) const {
    if (!out_) return;
    write_all_pending();
    write_event(clock_.now(), text);
}

void TracingEndpoint::write_overruns() const {
    if (!overruns_) return;
    const std::uint64_t count = overruns_;
    overruns_ = 0;
    line_event("OVERRUN " + std::to_string(count));
}

void TracingEndpoint::write_event(Micros at, const std::string& text) const {
    if (out_) log_line(out_, at, port_ + " " + text);
}

}  // namespace pc
