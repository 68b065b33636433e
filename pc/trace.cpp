// A pass-through endpoint that logs every byte with its direction and time.
#include "pc/trace.h"

#include <string>

namespace pc {

namespace {
// One line of the trace: its time, then `text`.
void log_line(std::FILE* out, Micros now, std::string_view text) {
    if (!out) return;
    std::fprintf(out, "%lld.%06lld %.*s\n", static_cast<long long>(now / kMicrosPerSecond),
                 static_cast<long long>(now % kMicrosPerSecond), static_cast<int>(text.size()), text.data());
    std::fflush(out);
}

void log_byte(std::FILE* out, Micros now, const char* dir, std::uint8_t byte, bool framing_error) {
    if (!out) return;
    char shown = (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
    std::fprintf(out, "%lld.%06lld %s %02X %c%s\n", static_cast<long long>(now / kMicrosPerSecond),
                 static_cast<long long>(now % kMicrosPerSecond), dir, byte, shown,
                 framing_error ? " framing-error" : "");
    std::fflush(out);
}
}  // namespace

TracingEndpoint::TracingEndpoint(SerialEndpoint& inner, const Clock& clock, std::FILE* out)
    : inner_(inner), clock_(clock), out_(out) {}

void TracingEndpoint::attach(SerialSink* sink) {
    sink_ = sink;
    inner_.attach(sink ? this : nullptr);
}

void TracingEndpoint::set_format(const LineFormat& format) { inner_.set_format(format); }

void TracingEndpoint::transmit(std::uint8_t byte) {
    log_byte(out_, clock_.now(), "TX", byte, false);
    inner_.transmit(byte);
}

void TracingEndpoint::set_modem_outputs(bool dtr, bool rts) { inner_.set_modem_outputs(dtr, rts); }

ModemInputs TracingEndpoint::modem_inputs() const { return inner_.modem_inputs(); }

void TracingEndpoint::receive_byte(std::uint8_t byte, bool framing_error) {
    log_byte(out_, clock_.now(), "RX", byte, framing_error);
    if (sink_) sink_->receive_byte(byte, framing_error);
}

void TracingEndpoint::modem_inputs_changed(ModemInputs inputs) {
    if (sink_) sink_->modem_inputs_changed(inputs);
}

bool TracingEndpoint::holds_unread() const { return sink_ && sink_->holds_unread(); }

void TracingEndpoint::log_drop(std::uint64_t count, std::string_view what) {
    if (out_) log_line(out_, clock_.now(), "DROP " + std::to_string(count) + " " + std::string(what));
}

void TracingEndpoint::line_dropped(std::uint64_t count) {
    log_drop(count, "received bytes the line could not hold");
    if (sink_) sink_->line_dropped(count);
}

void TracingEndpoint::note_dropped(std::uint64_t count, std::string_view what) {
    log_drop(count, what);
    inner_.note_dropped(count, what);
}

void TracingEndpoint::expect_input(std::size_t count) { inner_.expect_input(count); }
void TracingEndpoint::receiver_emptied() { inner_.receiver_emptied(); }

void TracingEndpoint::discard_input() { inner_.discard_input(); }

void TracingEndpoint::note(std::string_view text) {
    inner_.note(text);
    if (out_) log_line(out_, clock_.now(), "NOTE " + std::string(text));
}

void TracingEndpoint::finish() {
    inner_.finish();
    if (out_) std::fflush(out_);
}

}  // namespace pc
