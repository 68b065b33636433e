#include "peers/receiver/sim_receiver.h"

#include <algorithm>
#include <cstdlib>

namespace peers::receiver {

namespace {

constexpr std::size_t kOutChunk = 8;          // bytes handed to the line at a time
constexpr std::int64_t kFirstOutputMs = 100;  // from switching an output on to its first sentence
constexpr std::size_t kMaxRecords = 200000;   // a receiver-sim running for days forgets its oldest half

template <class T>
void keep_bounded(std::vector<T>& v) {
    if (v.size() >= kMaxRecords) v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2));
}

// XOR of the characters after the leading '$', which is why the loop starts at 1. The body must
// come without its '*'.
std::uint8_t checksum_of(std::string_view body) {
    std::uint8_t x = 0;
    for (std::size_t i = 1; i < body.size(); ++i) x ^= static_cast<std::uint8_t>(body[i]);
    return x;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Keeps empty fields, so positions stay fixed: "a,,b" gives three. Even an empty body gives one
// empty field.
std::vector<std::string> split_fields(std::string_view body) {
    std::vector<std::string> f;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = body.find(',', start);
        f.emplace_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return f;
}

}  // namespace

SimReceiver::SimReceiver() : SimReceiver(SimConfig{}) {}

SimReceiver::SimReceiver(SimConfig config) : config_(std::move(config)) {
    model_ = find_model(config_.model, config_.radio_type);
    if (!model_) model_ = &sim_models()[0];
    config_.model = std::string(model_->number);
    config_.radio_type = model_->radio_type;
    config_.options[1] = model_->option1;
    if (config_.configured) settings_.comment = "CONFIG PALMTOP QUENDAL2";
    for (int p = 0; p < 2; ++p) {
        settings_.prange_rate[p] = config_.prange_active[p] ? 1 : 0;
        settings_.gpsdat_rate[p] = config_.gpsdat_active[p] ? 1 : 0;
        settings_.dgpdat_rate[p] = config_.dgpdat_active[p] ? 1 : 0;
    }
    settings_.ref_lat = config_.latitude;
    settings_.ref_lon = config_.longitude;
    settings_.ref_height = config_.height;
    settings_.altitude = config_.height;
    settings_.zone_hours = config_.zone_hours;
    settings_.zone_minutes = config_.zone_minutes;
    default_outputs();
    awake_ = !config_.asleep;
    powered_ = true;
    cts_ = awake_;
}

SimReceiver::~SimReceiver() = default;

// The output messages as they are after the handheld has programmed them, all off but the GGA
// of message 1 (unless the configuration says otherwise).
void SimReceiver::default_outputs() {
    auto set = [this](int n, char port, int period, std::vector<std::string> codes) {
        // The value -1 means off; on_wakeup sends only messages whose value is 1.
        settings_.outmes[n] = OutputMessage{port, -1, period, std::move(codes)};
    };
    set(1, 'A', 10, {"14"});
    set(2, 'B', 10, {"14"});
    set(3, 'A', 10, {"1", "2", "9", "13", "1"});
    set(4, 'A', 100, {"1", "5", "1"});
    set(5, 'A', 100, {"1", "6", "1"});
    set(6, 'A', 100, {"1", "7", "1"});
    set(7, 'A', 100, {"1", "8", "1"});
    set(8, 'A', 5, {"1", "3", "10", "1"});
    set(9, 'A', 10, {"1", "4", "1"});
    set(10, 'A', 10, {"1", "11", "12", "1"});
    if (config_.gga_output) {
        settings_.outmes[1].value = 1;
        // Due times are points on the caller's clock. If this one has already passed, the next
        // on_wakeup sends the message and counts on from there.
        next_output_[1] = kFirstOutputMs;
    }
}

void SimReceiver::on_attached() {
    out().set_format(pc::LineFormat{config_.baud, 8, 'N', 1});
    update_lines();
}

void SimReceiver::update_lines() {
    // CTS needs cts_ as well as a receiver that is awake and powered, so every change of these
    // flags must be followed by this call.
    if (attached()) out().set_modem_outputs(awake_ && powered_, cts_ && awake_ && powered_);
}

// ---- Input ----

void SimReceiver::on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
    now_ms_ = now_ms;
    lines_.add(bytes, "\r\n", [&](const std::string& line) {
        if (!line.empty()) handle_line(line, now_ms);
    });
    pump();
}

void SimReceiver::on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) {
    now_ms_ = now_ms;
    const bool dtr_rose = dtr && !host_dtr_;
    host_dtr_ = dtr;
    host_rts_ = rts;
    // Only the rising edge of DTR counts, and a wake-up already pending is not postponed by a
    // second pulse. on_wakeup does the waking.
    if (dtr_rose && (!awake_ || !powered_) && !wake_at_) wake_at_ = now_ms + config_.wake_delay_ms;
    pump();
}

void SimReceiver::wake_up() {
    wake_at_.reset();
    awake_ = true;
    powered_ = true;
    cts_ = true;
    lines_.forget_partial();
    update_lines();
    for (auto& [n, due] : next_output_) due = now_ms_ + kFirstOutputMs;
}

// Waiting replies and unsent bytes are lost, while the settings stay for the next wake-up.
void SimReceiver::power_off() {
    power_off_at_.reset();
    powered_ = false;
    awake_ = false;
    cts_ = false;
    pending_.clear();
    replies_.clear();
    update_lines();
}

void SimReceiver::handle_line(std::string_view line, std::int64_t now_ms) {
    ReceivedSentence r;
    r.time_ms = now_ms;
    r.text = std::string(line);
    const std::size_t star = line.find('*');
    r.body = std::string(line.substr(0, star));
    r.has_checksum = star != std::string_view::npos;
    r.checksum_ok = true;
    if (r.has_checksum) {
        const std::string_view tail = line.substr(star + 1);
        const int hi = tail.size() >= 2 ? hex_digit(tail[0]) : -1;
        const int lo = tail.size() >= 2 ? hex_digit(tail[1]) : -1;
        r.checksum_ok = tail.size() == 2 && hi >= 0 && lo >= 0 && (hi * 16 + lo) == checksum_of(r.body);
    }
    const Fields f = split_fields(r.body);
    if (f.size() >= 2 && f[0] == "$PKVR") r.keyword = f[1];
    else if (!f.empty() && !f[0].empty() && f[0][0] == '$') r.keyword = f[0].substr(1);
    r.acted = awake_ && powered_ && r.checksum_ok && !r.body.empty() && r.body[0] == '$' && now_ms >= silent_until_;
    keep_bounded(received_);
    received_.push_back(r);
    if (!r.acted) return;
    active_fail_ = failure_for(r.body);
    // CTS falls once the reply has gone, and not before the command's line end is in.
    if (active_fail_ == FailMode::kDropCts) drop_cts_after_drain_ = now_ms + 50;
    if (active_fail_ != FailMode::kNoReply) execute(f, r.body, now_ms);
    active_fail_ = FailMode::kNone;
}

FailMode SimReceiver::failure_for(std::string_view body) {
    if (fail_.mode == FailMode::kNone || fail_.command.empty() || body.substr(0, fail_.command.size()) != fail_.command)
        return FailMode::kNone;
    // Counts matching sentences from 0. With skip 1 and times 2, number 0 works, 1 and 2 fail, and
    // from 3 on it works again. Negative times means no limit.
    const int n = fail_seen_++;
    if (n < fail_.skip) return FailMode::kNone;
    if (fail_.times >= 0 && n >= fail_.skip + fail_.times) return FailMode::kNone;
    return fail_.mode;
}

// ---- Output ----

void SimReceiver::queue_bytes(std::string_view bytes) { pending_.insert(pending_.end(), bytes.begin(), bytes.end()); }

void SimReceiver::reply_now(std::string body) {
    if (!body.empty() && body[0] == '$') {
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X", checksum_of(body));
        body += tail;
    }
    keep_bounded(sent_);
    sent_.push_back(body);
    body += "\r\n";
    queue_bytes(body);
}

void SimReceiver::reply(std::string body) {
    switch (active_fail_) {
    case FailMode::kNoReply:
    case FailMode::kPartialReply: return;
    case FailMode::kUnexpectedLine: body = "#ERROR"; break;
    default: break;
    }
    reply_at(now_ms_ + config_.reply_delay_ms, std::move(body));
}

void SimReceiver::reply_at(std::int64_t at, std::string body) {
    // upper_bound places a reply behind those with the same time, so equal times go out in the
    // order they were scheduled.
    auto pos = std::upper_bound(replies_.begin(), replies_.end(), at,
                                [](std::int64_t t, const Scheduled& s) { return t < s.at; });
    replies_.insert(pos, Scheduled{at, std::move(body)});
}

void SimReceiver::pump() {
    if (!attached() || !awake_ || !powered_ || now_ms_ < silent_until_) return;
    // Bytes are handed over only while the line holds fewer than kOutChunk, so little is still
    // under way when the host lowers RTS. The rest stays in pending_.
    while (host_rts_ && !pending_.empty() && out().pending() < kOutChunk) {
        const std::uint8_t b = pending_.front();
        pending_.pop_front();
        out().write(std::span(&b, 1));
    }
    // Waits for its time and for both queues to empty, so the reply is handed over before CTS
    // falls.
    if (drop_cts_after_drain_ && now_ms_ >= *drop_cts_after_drain_ && pending_.empty() && replies_.empty()) {
        drop_cts_after_drain_.reset();
        cts_ = false;
        update_lines();
    }
}

void SimReceiver::on_output_drained(std::int64_t now_ms) {
    now_ms_ = now_ms;
    pump();
}

std::optional<std::int64_t> SimReceiver::next_wakeup() const {
    std::optional<std::int64_t> t;
    auto consider = [&](std::int64_t x) {
        x = std::max(x, silent_until_);
        if (!t || x < *t) t = x;
    };
    if (wake_at_) t = *wake_at_;
    if (power_off_at_ && (!t || *power_off_at_ < *t)) t = *power_off_at_;
    if (!awake_ || !powered_) return t;
    if (!replies_.empty()) consider(replies_.front().at);
    if (settings_.outputs_on && config_.own_sentences) {
        for (const auto& [n, due] : next_output_) {
            const auto it = settings_.outmes.find(n);
            if (it != settings_.outmes.end() && it->second.value == 1 && it->second.port == 'A') consider(due);
        }
    }
    // Output goes on as the line drains (on_output_drained); a look every 2 ms only when
    // nothing is queued to drain.
    if (!pending_.empty() && host_rts_ && queued() == 0) consider(now_ms_ + 2);
    if (drop_cts_after_drain_ && (*drop_cts_after_drain_ > now_ms_ || (pending_.empty() && replies_.empty())))
        consider(*drop_cts_after_drain_);
    return t;
}

void SimReceiver::on_wakeup(std::int64_t now_ms) {
    now_ms_ = now_ms;
    // Power-off comes before waking, so if both are due in one call the receiver ends up on.
    if (power_off_at_ && now_ms >= *power_off_at_) power_off();
    if (wake_at_ && now_ms >= *wake_at_) wake_up();
    if (!awake_ || !powered_) return;
    const bool silent = now_ms < silent_until_;
    while (!replies_.empty() && replies_.front().at <= now_ms) {
        std::string body = std::move(replies_.front().body);
        replies_.pop_front();
        // A reply found due during a silence is taken off the queue and dropped, not kept for
        // later.
        if (!silent) reply_now(std::move(body));
    }
    for (auto& [n, due] : next_output_) {
        const auto it = settings_.outmes.find(n);
        if (it == settings_.outmes.end() || it->second.value != 1 || due > now_ms) continue;
        const OutputMessage& m = it->second;
        if (settings_.outputs_on && m.port == 'A' && !silent) emit_output(n, m);
        const std::int64_t period = std::max(1, m.period_tenths) * 100LL;
        // Adding the period to the due time, not to now, avoids drift. After a long gap the missed
        // rounds are skipped: due 1000, period 1000 and now 3500 give 4500, not a burst. This also
        // runs while outputs are off.
        due += period;
        if (due <= now_ms) due = now_ms + period;
    }
    pump();
}

void SimReceiver::emit_output(int, const OutputMessage& m) {
    if (!config_.own_sentences) return;
    for (const std::string& c : m.codes) emit_code(std::atoi(c.c_str()));
}

// Sentence codes of the output messages (README.md).
void SimReceiver::emit_code(int code) {
    switch (code) {
    case 2: reply_now(status_sentence()); break;
    case 3: reply_now(position_sentence()); break;
    case 4:
        if (config_.radio_type != 2) reply_now(radio_sentence());
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        for (int ch = (code - 5) * 4 + 1; ch <= (code - 5) * 4 + 4; ++ch) reply_now(channel_sentence(ch));
        break;
    case 10: reply_now(coordinate_type_sentence()); break;
    case 11: reply_now(station_position_sentence()); break;
    case 14: reply_now(gga_sentence()); break;
    case 15: reply_now(zda_sentence()); break;
    default: break;  // 1, 9, 12, 13: no sentence of their own
    }
}

void SimReceiver::switch_output(int message, int value) {
    auto it = settings_.outmes.find(message);
    if (it == settings_.outmes.end()) it = settings_.outmes.emplace(message, OutputMessage{}).first;
    if (value == 1 || value == -1) {
        it->second.value = value;
        if (value == 1) next_output_[message] = now_ms_ + kFirstOutputMs;
    } else if (value > 1 && settings_.outputs_on && it->second.port == 'A') {
        emit_output(message, it->second);  // any other value: once, now
    }
}

// ---- Scenario controls ----

std::size_t SimReceiver::count_received(std::string_view keyword) const {
    return static_cast<std::size_t>(std::count_if(received_.begin(), received_.end(),
                                                  [&](const ReceivedSentence& s) { return s.keyword == keyword; }));
}

void SimReceiver::silence_until(std::int64_t until_ms) { silent_until_ = until_ms; }

void SimReceiver::send_garbage(std::span<const std::uint8_t> bytes) {
    // Raw bytes join the queue behind what is waiting, without checksum or line end, and do not
    // appear in sent_.
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    pump();
}

void SimReceiver::fail(FailRule rule) {
    fail_ = std::move(rule);
    // The count starts again, so skip and times apply from the new rule on.
    fail_seen_ = 0;
}

void SimReceiver::set_cts(bool on) {
    // Has no effect on the line while the receiver sleeps or is off, and wake_up() sets it to true
    // again.
    cts_ = on;
    update_lines();
}

}  // namespace peers::receiver
