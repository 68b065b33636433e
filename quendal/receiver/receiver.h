// The receiver link of one program run: the port, the incoming line, the parse area, the
// receiver state and the command exchanges. Built on a machine and a COM port index.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quendal/receiver/dispatcher.h"
#include "quendal/receiver/framing.h"
#include "quendal/receiver/link_port.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/receiver/receiver_listener.h"
#include "quendal/receiver/receiver_state.h"
#include "quendal/receiver/result_codes.h"

namespace pc {
class Machine;
}

namespace quendal {

constexpr std::int32_t kExchangeTimeoutMs = 15000;
constexpr std::int32_t kMultiTimeoutMs = 30000;
constexpr std::int32_t kMultiPerSentenceMs = 3000;

// Multi-sentence reply state, written by the handlers.
struct ReplyState {
    std::int16_t reply_done = 0;
    std::int16_t reply_count = 0;
    std::int16_t last_seen_count = 0;
};

// The reply an exchange waits for. The dispatch that takes it records it here, so the
// exchange learns of it whoever polled: a handler may open a box whose key wait dispatches
// further sentences (and empties the last keyword) before the handler returns.
struct AwaitedReply {
    std::string keyword;   // empty: no exchange is waiting
    bool taken = false;    // a sentence with that keyword is being or was dispatched
    bool arrived = false;  // its dispatch has ended, with this result
    std::int16_t code = 0;
};

class Receiver {
public:
    Receiver(pc::Machine& machine, int com_port_index);
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    pc::Machine& machine() { return machine_; }
    LinkPort& link() { return link_; }
    ReceiverState& state() { return state_; }
    ParseArea& parse_area() { return parse_; }
    ReplyState& reply() { return reply_; }
    ReceiverListener& listener() { return *listener_; }
    // Who hears of decoded sentences; nullptr: nobody.
    void set_listener(ReceiverListener* listener) { listener_ = listener ? listener : &no_listener_; }
    // The handler table in use (tests may route sentences to handlers of their own).
    void set_routes(std::span<const SentenceRoute> routes) { routes_ = routes; }

    // 1 when the program runs on the handheld (the receiver's time is copied to the clock).
    std::int16_t on_handheld = 0;

    // Framing and sending.
    std::int16_t send_sentence(std::string_view text);
    std::int16_t send_sentence_warn(std::string_view text);  // 1 sent; 0 failed (the listener is told)
    std::int16_t send_line_end();
    std::int16_t send_outmes(int message, int value);

    // Reception.
    // The line states of framing.h; a line whose checksum does not match is counted and
    // comes back as kLineBadChecksum, which the poll takes as no line.
    std::int16_t rx_assemble_line(std::span<char, kSentenceBufferSize> dest);
    std::uint64_t checksum_drops() const { return checksum_drops_; }
    std::int16_t receiver_poll();
    std::int16_t dispatch_sentence(std::string_view line);
    SentenceKind last_kind() const { return last_kind_; }  // what the last dispatch chose
    const AwaitedReply& awaited() const { return awaited_; }

    // Exchanges.
    std::int16_t exchange(std::string_view command, std::string_view expected_keyword);
    std::int16_t exchange_multi(std::string_view command);

    // Field conversion of the sentence being dispatched.
    template <class T>
    void field_get(int index, T& target) {
        quendal::field_get(parse_, index, target);
    }
    void field_get(int index, std::span<char> target) { quendal::field_get(parse_, index, target); }
    template <std::size_t N>
    void field_get(int index, std::array<char, N>& target) {
        quendal::field_get(parse_, index, std::span<char>(target));
    }

private:
    void note_bad_checksum(std::string_view line, std::size_t bytes);

    pc::Machine& machine_;
    LinkPort link_;
    LineAssembler line_;
    ParseArea parse_;
    ReceiverState state_;
    ReplyState reply_;
    ReceiverListener no_listener_;
    ReceiverListener* listener_ = &no_listener_;
    std::span<const SentenceRoute> routes_;
    SentenceKind last_kind_ = SentenceKind::kNone;
    AwaitedReply awaited_;
    std::uint64_t checksum_drops_ = 0;
};

}  // namespace quendal
