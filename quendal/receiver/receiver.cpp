/*
 * Runs both directions of the receiver link. Outgoing text is framed and handed to the port;
 * incoming bytes are assembled into lines, and a complete line is split into the parse area,
 * matched to a route and passed to that route's handler. The two exchange calls send a command and
 * then poll until the dispatch or a handler marks the reply as finished, or time runs out. Nested
 * dispatches share one parse area and one awaited reply, so the order in which these are read and
 * saved matters.
 */
#include "quendal/receiver/receiver.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "pc/machine.h"
#include "quendal/receiver/commands.h"

namespace quendal {

Receiver::Receiver(pc::Machine& machine, int com_port_index)
    : machine_(machine), link_(machine, com_port_index), routes_(sentence_routes()) {}

// ---- Sending ----

std::int16_t Receiver::send_sentence(std::string_view text) {
    const auto framed = frame_sentence(text);
    if (!framed) return kNotSent;  // too long to frame: not sent
    return link_.link_send(std::span(reinterpret_cast<const std::uint8_t*>(framed->data()), framed->size()));
}

std::int16_t Receiver::send_sentence_warn(std::string_view text) {
    if (send_sentence(text) != 0) {
        listener_->notice(LinkNotice::kCommandNotSent);
        return 0;
    }
    return 1;
}

std::int16_t Receiver::send_line_end() {
    static constexpr std::uint8_t kCrLf[2] = {'\r', '\n'};
    return link_.link_send(kCrLf);
}

std::int16_t Receiver::send_outmes(int message, int value) {
    return send_sentence(command_text(cmd::kOutmes, message, value));
}

// ---- Reception ----

std::int16_t Receiver::rx_assemble_line(std::span<char, kSentenceBufferSize> dest) {
    // Returns at the first finished line and leaves later bytes in the ring for the next call.
    // When the ring runs dry in mid-line, the next call goes on feeding the same assembler.
    while (link_.link_rx_count() != 0) {
        std::uint8_t byte = 0;
        link_.link_read_byte(&byte);
        const std::int16_t state = line_.feed(byte);
        if (state == kLineComplete || state == kLineBadChecksum) {
            const std::size_t bytes = line_.size() + 1;  // with its CR
            line_.take(dest);
            if (state == kLineBadChecksum) note_bad_checksum(text_of(dest), bytes);
            return state;
        }
        if (state == kLineTooLong) return kLineTooLong;
    }
    return kLineNone;
}

// A damaged sentence is not decoded; the line's trace (--trace) names each one.
void Receiver::note_bad_checksum(std::string_view line, std::size_t bytes) {
    ++checksum_drops_;
    char what[96];
    std::snprintf(what, sizeof what, "received bytes of a sentence whose checksum does not match (%llu so far): ",
                  static_cast<unsigned long long>(checksum_drops_));
    std::string note(what);
    for (char c : line) note += (c >= 0x20 && c < 0x7F) ? c : '.';  // the trace stays one line of text
    machine_.note_dropped_input(link_.resources().base, bytes, note);
}

std::int16_t Receiver::receiver_poll() {
    parse_.last_keyword[0] = '\0';
    std::array<char, kSentenceBufferSize> line{};
    // A damaged or overlong line gives 0 just as silence does, so exchange_multi keeps waiting
    // after one.
    if (rx_assemble_line(line) != kLineComplete) return 0;
    // The test for NUL is needed because strchr also finds the terminator of its string; without
    // it an empty line would be dispatched.
    if (line[0] != '\0' && std::strchr("$ACEIKLNSU", line[0]) != nullptr) return dispatch_sentence(text_of(line));
    return kUnexpectedLine;
}

std::int16_t Receiver::dispatch_sentence(std::string_view line) {
    parse_ = ParseArea{};
    last_kind_ = SentenceKind::kNone;
    FieldSplitter split(line.substr(0, std::min(line.find('\0'), line.size())));
    std::array<char, 152> field{};

    split.next_field(field);
    std::string_view keyword = text_of(field);
    std::array<char, 152> second{};
    // "$PKVR,ALTI,7" and "$ALTI,7" both give the keyword "ALTI" and "7" as field 0. The prefix is
    // compared without regard to case.
    if (keyword.size() == 5 && strncasecmp(keyword.data(), "$PKVR", 5) == 0) {
        split.next_field(second);
        keyword = text_of(second);
    } else if (!keyword.empty() && keyword[0] == '$') {
        keyword.remove_prefix(1);
    }
    // Copied before the loop, which overwrites the buffer that the keyword may still point into.
    copy_text(parse_.last_keyword, keyword);

    // Fields past the fifteenth are read and dropped.
    for (int i = 0; split.next_field(field) == 1;) {
        if (i < kParseFields) {
            copy_text(parse_.field_text[i], text_of(field));
            parse_.field_present[i] = field[0] != '\0' ? 1 : 0;
            ++i;
        }
    }

    // The first sentence with the keyword an exchange waits for is its reply.
    const bool reply = !awaited_.keyword.empty() && !awaited_.taken && text_of(parse_.last_keyword) == awaited_.keyword;
    // Set before the handler runs, so a second sentence with the same keyword, dispatched from
    // inside the handler, cannot claim the wait.
    if (reply) awaited_.taken = true;

    std::int16_t result = 0;
    if (const SentenceRoute* route = find_route(routes_, text_of(parse_.last_keyword), field_view(parse_, 0))) {
        last_kind_ = route->kind;
        // The handler may show a box, and sentences dispatched meanwhile overwrite the parse
        // area: only `route` and `reply` are used after it.
        const std::int16_t code = route->handler(*this);
        // The listener hears of success whether or not the route passes its result on; a failure
        // code from a route that does not pass it is dropped here.
        if (code == 0) listener_->decoded(route->kind);
        if (route->passes_result) result = code;
    }
    if (reply) {
        awaited_.arrived = true;
        awaited_.code = result;
    }
    return result;
}

// ---- Exchanges ----

std::int16_t Receiver::exchange(std::string_view command, std::string_view expected_keyword) {
    if (send_sentence(command) != 0) return kNotSent;
    parse_.last_keyword[0] = '\0';
    // Exchanges do not nest; should one ever run inside another's handler, the outer one's
    // wait is given back afterwards.
    const AwaitedReply outer = std::exchange(awaited_, AwaitedReply{std::string(expected_keyword)});
    const std::int32_t deadline = machine_.elapsed_ms() + kExchangeTimeoutMs;
    while (!awaited_.arrived && machine_.elapsed_ms() < deadline) {
        // The poll's own result is ignored, so an unrelated or unexpected line does not end the
        // wait.
        receiver_poll();
        // Idle only once the ring is empty: lines already waiting are taken at once.
        if (!awaited_.arrived && link_.link_rx_count() == 0) machine_.idle();
    }
    const AwaitedReply got = std::exchange(awaited_, outer);
    // A timeout gives the same code as a failed send.
    return got.arrived ? got.code : std::int16_t{kNotSent};
}

std::int16_t Receiver::exchange_multi(std::string_view command) {
    // Cleared before sending, so that what the handlers count belongs to this command.
    reply_.reply_done = 0;
    reply_.reply_count = 0;
    reply_.last_seen_count = 0;
    const std::int16_t sent = send_sentence(command);
    if (sent != 0) return sent;
    std::int64_t deadline = std::int64_t{machine_.elapsed_ms()} + kMultiTimeoutMs;
    std::int16_t code = 0;
    while (reply_.reply_done == 0) {
        // Unlike in exchange, a non-zero result of a poll ends the wait, even one from an
        // unexpected line.
        if (machine_.elapsed_ms() >= deadline || code != 0) break;
        code = receiver_poll();
        if (reply_.reply_count != reply_.last_seen_count) {
            reply_.last_seen_count = reply_.reply_count;
            // A newly announced count lengthens the wait once: 9 sentences add 8 x 3000 ms to the
            // first 30000, 54 seconds in all. Later sentences that repeat the count add nothing.
            deadline += std::int64_t{reply_.reply_count - 1} * kMultiPerSentenceMs;
        }
        if (reply_.reply_done == 0 && link_.link_rx_count() == 0) machine_.idle();
    }
    if (code == 0 && reply_.reply_done == 0) code = kReplyIncomplete;
    return code;
}

}  // namespace quendal
