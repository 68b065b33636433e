// The in-process null-modem cable.
#include "pc/null_modem.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <utility>

namespace pc {

namespace {
// The level on the wire `bit` bit times after the start bit's leading edge: start bit, data
// bits from the least significant, parity, stop bits, then an idle (mark) line.
bool wire_level(std::uint8_t byte, const LineFormat& f, std::int64_t bit) {
    if (bit == 0) return false;
    std::int64_t i = bit - 1;
    if (i < f.data_bits) return (byte >> i) & 1;
    i -= f.data_bits;
    if (f.parity != 'N' && i == 0) {
        int ones = 0;
        for (int k = 0; k < f.data_bits; ++k) ones += (byte >> k) & 1;
        switch (f.parity) {
        case 'O': return (ones & 1) == 0;
        case 'E': return (ones & 1) != 0;
        case 'M': return true;
        default: return false;  // 'S'
        }
    }
    return true;
}
}  // namespace

std::uint8_t sample_mismatched(std::uint8_t byte, const LineFormat& tx, const LineFormat& rx, bool& framing_error) {
    if (tx.baud == 0 || rx.baud == 0) {
        framing_error = true;
        return 0;
    }
    // The receiver samples bit k at (k + 1/2) of its own bit time after the start edge; that
    // instant falls in the sender's bit floor((2k + 1) * tx.baud / (2 * rx.baud)).
    auto sample = [&](int k) {
        std::int64_t tx_bit =
            (2 * static_cast<std::int64_t>(k) + 1) * tx.baud / (2 * static_cast<std::int64_t>(rx.baud));
        return wire_level(byte, tx, tx_bit);
    };
    std::uint8_t out = 0;
    for (int k = 0; k < rx.data_bits; ++k)
        if (sample(1 + k)) out = static_cast<std::uint8_t>(out | (1u << k));
    int stop = 1 + rx.data_bits + (rx.parity == 'N' ? 0 : 1);
    framing_error = !sample(stop);
    return out;
}

struct NullModem::Impl {
    struct End final : SerialEndpoint {
        Impl* cable = nullptr;
        int index = 0;
        SerialSink* sink = nullptr;
        LineFormat format{};
        bool dtr = false, rts = false;
        Micros last_arrival = 0;        // keeps a delayed byte ahead of later ones
        std::deque<EventId> in_flight;  // deliveries to this end not yet made
        struct InTransit {
            Micros at;
            std::uint8_t byte;
            bool framing_error;
        };
        std::deque<InTransit> in_transit;  // host clock: on their way to this end
        std::optional<EventId> transit_event;
        std::deque<std::pair<std::uint8_t, bool>> arrived;  // held until the sink has read
        std::optional<EventId> release_event;

        void attach(SerialSink* s) override { sink = s; }
        void set_format(const LineFormat& f) override { format = f; }
        void transmit(std::uint8_t byte) override { cable->carry(index, byte); }
        // On the host clock a sender that asks (a UART) hands characters over as they start;
        // one that does not (an in-process peer) as they end, as before.
        bool paces_itself() const override {
            hands_at_start = cable->hold_for_reader;
            return hands_at_start;
        }
        mutable bool hands_at_start = false;
        void set_modem_outputs(bool d, bool r) override {
            if (d == dtr && r == rts) return;
            dtr = d;
            rts = r;
            End& far = cable->ends[1 - index];
            if (far.sink) far.sink->modem_inputs_changed(far.modem_inputs());
        }
        void discard_input() override { arrived.clear(); }
        void receiver_emptied() override {
            if (arrived.empty() || release_event) return;
            release_event = cable->scheduler.schedule_at(cable->clock.now(), [this] {
                release_event.reset();
                release();
            });
        }
        // Hands arrived bytes to the sink: on a host clock each once the one before has been
        // read (a late host must not overrun the UART; a sink that holds nothing, a peer, takes
        // them all); on the virtual clock as they come, so a program that reads too slowly
        // sees its overrun.
        void release() {
            while (!arrived.empty()) {
                if (cable->hold_for_reader && sink && sink->holds_unread()) return;
                auto [byte, framing_error] = arrived.front();
                arrived.pop_front();
                if (sink) sink->receive_byte(byte, framing_error);
            }
        }
        ModemInputs modem_inputs() const override {
            const End& far = cable->ends[1 - index];
            ModemInputs in;
            in.cts = far.rts;
            in.dsr = far.dtr;
            in.dcd = far.dtr;
            return in;
        }
    };

    Impl(Scheduler& s, const Clock& c, const FaultSettings& f)
        : scheduler(s), clock(c), hold_for_reader(!c.is_virtual()) {
        ends[0].cable = ends[1].cable = this;
        ends[0].index = 0;
        ends[1].index = 1;
        set_faults(f);
    }

    ~Impl() {
        for (End& e : ends) {
            for (EventId id : e.in_flight) scheduler.cancel(id);
            if (e.release_event) scheduler.cancel(*e.release_event);
            if (e.transit_event) scheduler.cancel(*e.transit_event);
        }
    }

    void set_faults(const FaultSettings& f) {
        faults = f;
        rng.seed(f.seed);
    }

    // A uniform draw in [0, 1) that repeats for a seed on every platform.
    double chance() { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

    void carry(int from, std::uint8_t byte) {
        End& tx = ends[from];
        End& rx = ends[1 - from];
        ++counters.sent;
        if (faults.drop > 0 && chance() < faults.drop) {
            ++counters.dropped;
            return;
        }
        if (faults.corrupt > 0 && chance() < faults.corrupt) {
            byte = static_cast<std::uint8_t>(byte ^ (1u << (rng() % std::max<int>(1, tx.format.data_bits))));
            ++counters.corrupted;
        }
        Micros now = clock.now();
        Micros when = now;
        if (faults.delay > 0 && chance() < faults.delay) {
            when += static_cast<Micros>(rng() % static_cast<std::uint64_t>(std::max<Micros>(0, faults.max_delay) + 1));
            ++counters.delayed;
        }
        when = std::max(when, rx.last_arrival);
        rx.last_arrival = when;

        bool framing_error = false;
        if (tx.format == rx.format) {
            byte = static_cast<std::uint8_t>(byte & ((1u << rx.format.data_bits) - 1));
        } else {
            byte = sample_mismatched(byte, tx.format, rx.format, framing_error);
            ++counters.garbled;
        }
        int to = 1 - from;
        if (tx.hands_at_start) {
            // Handed over as it starts: it arrives once its character time has gone, after the
            // one ahead of it.
            const Micros at = std::max(now, rx.last_arrival) + std::max<Micros>(tx.format.char_time(), 1);
            rx.last_arrival = std::max(when, at);
            rx.in_transit.push_back({rx.last_arrival, byte, framing_error});
            schedule_transit(to);
            return;
        }
        // Delivered from the scheduler, never from inside the sender's own call.
        // Arrival times never go backwards, so deliveries run in the order they were queued.
        EventId id = scheduler.schedule_at(when, [this, to, byte, framing_error] {
            End& e = ends[to];
            e.in_flight.erase(e.in_flight.begin());
            e.arrived.emplace_back(byte, framing_error);
            e.release();
        });
        rx.in_flight.push_back(id);
    }

    // One event per end for the bytes in transit: at the first one's time, allowed to wait
    // until the last one's.
    void schedule_transit(int to) {
        End& e = ends[to];
        if (e.transit_event) scheduler.cancel(*std::exchange(e.transit_event, std::nullopt));
        if (e.in_transit.empty()) return;
        const Micros first = e.in_transit.front().at;
        e.transit_event = scheduler.schedule_at(
            first,
            [this, to] {
            End& end = ends[to];
            end.transit_event.reset();
            const Micros now = clock.now();
            while (!end.in_transit.empty() && end.in_transit.front().at <= now) {
                end.arrived.emplace_back(end.in_transit.front().byte, end.in_transit.front().framing_error);
                end.in_transit.pop_front();
            }
            end.release();
            schedule_transit(to);
            },
            e.in_transit.back().at - first);
    }

    Scheduler& scheduler;
    const Clock& clock;
    const bool hold_for_reader;
    FaultSettings faults;
    std::mt19937_64 rng;
    Counters counters;
    std::array<End, 2> ends;
};

NullModem::NullModem(Scheduler& scheduler, const Clock& clock, FaultSettings faults)
    : impl_(std::make_unique<Impl>(scheduler, clock, faults)) {}
NullModem::~NullModem() = default;

SerialEndpoint& NullModem::a() { return impl_->ends[0]; }
SerialEndpoint& NullModem::b() { return impl_->ends[1]; }
void NullModem::set_faults(const FaultSettings& faults) { impl_->set_faults(faults); }
const NullModem::Counters& NullModem::counters() const { return impl_->counters; }

}  // namespace pc
