#include "peers/receiver/replay_log.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace peers::receiver {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    }
    return out;
}

// "12.034500" as microseconds.
std::optional<std::int64_t> parse_time(std::string_view s) {
    const std::size_t dot = s.find('.');
    if (dot == std::string_view::npos || dot == 0 || s.size() - dot - 1 != 6) return std::nullopt;
    std::int64_t whole = 0, micros = 0;
    const auto a = std::from_chars(s.data(), s.data() + dot, whole);
    const auto b = std::from_chars(s.data() + dot + 1, s.data() + s.size(), micros);
    if (a.ec != std::errc{} || a.ptr != s.data() + dot || b.ec != std::errc{} || b.ptr != s.data() + s.size() ||
        whole < 0)
        return std::nullopt;
    return whole * 1'000'000 + micros;
}

// The first word of `s` and what follows its blank.
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
    const std::size_t sp = s.find(' ');
    if (sp == std::string_view::npos) return {s, {}};
    return {s.substr(0, sp), s.substr(sp + 1)};
}

// A frame line's rest (the handheld line's kinds), not a sentence.
bool is_frame_text(std::string_view rest) {
    const auto [word, tail] = split_word(rest);
    if (word == "FRAME" || word == "BYTE") return true;
    static constexpr std::string_view kControls[] = {"ACK", "NAK", "EOT", "ENQ", "CAN", "STX", "ETX", "SOH", "DLE"};
    return tail.empty() && std::find(std::begin(kControls), std::end(kControls), word) != std::end(kControls);
}

struct TraceEvent {
    std::int64_t t_us;
    bool from_receiver;  // RX of the program's port
    std::string bytes;
};

// Seconds of the day of a sentence's time field (hhmmss[.ss]), for the sentences that carry one.
std::optional<double> sentence_time(std::string_view line) {
    if (line.size() < 7 || (line[0] != '$' && line[0] != '!')) return std::nullopt;
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos || comma < 4) return std::nullopt;
    const std::string_view type = line.substr(comma - 3, 3);
    int field = 0;
    if (type == "GGA" || type == "RMC" || type == "ZDA" || type == "GNS" || type == "GST" || type == "GBS") field = 1;
    else if (type == "GLL") field = 5;
    else return std::nullopt;
    std::string_view rest = line.substr(comma + 1);
    for (int i = 1; i < field; ++i) {
        const std::size_t c = rest.find(',');
        if (c == std::string_view::npos) return std::nullopt;
        rest = rest.substr(c + 1);
    }
    rest = rest.substr(0, rest.find_first_of(",*"));
    if (rest.size() < 6) return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i)
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return std::nullopt;
    const auto two = [&](std::size_t i) { return (rest[i] - '0') * 10 + (rest[i + 1] - '0'); };
    double frac = 0;
    if (rest.size() > 7 && rest[6] == '.') frac = std::strtod(std::string(rest.substr(6)).c_str(), nullptr);
    return two(0) * 3600.0 + two(2) * 60.0 + two(4) + frac;
}

// The sentence's keyword: its first field.
std::string_view keyword_of(std::string_view line) { return line.substr(0, line.find(',')); }

// A plain log: each sentence line with CR LF, one burst per fix. A fix begins where the time
// fields change (the bursts as far apart as the times say) or, in a stretch without times, where
// the sentence that began the fix comes again (a second on).
ReplayLog read_plain(const std::vector<std::string_view>& lines) {
    ReplayLog log;
    std::int64_t epoch_us = 0;
    std::optional<double> epoch_time;
    std::string first;  // the keyword that began this fix
    for (std::string_view line : lines) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        const std::string_view keyword = keyword_of(line);
        if (const std::optional<double> t = sentence_time(line)) {
            if (!epoch_time || *t != *epoch_time) {
                if (epoch_time) {
                    const double step = *t - *epoch_time;
                    // A gap of more than a minute, or time running back: the next fix, a second on.
                    epoch_us += step > 0 && step <= 60 ? static_cast<std::int64_t>(step * 1e6 + 0.5) : 1'000'000;
                }
                epoch_time = t;
                first = std::string(keyword);
            }
        } else if (first.empty()) {
            first = std::string(keyword);
        } else if (keyword == first) {
            epoch_us += 1'000'000;
        }
        log.free.push_back({epoch_us, std::string(line) + "\r\n"});
    }
    return log;
}

bool looks_like_trace(const std::vector<std::string_view>& lines) {
    for (std::string_view line : lines) {
        if (line.starts_with("# quendal-suite trace")) return true;
        if (line.empty() || line[0] == '#') continue;
        const auto [time, rest] = split_word(line);
        return parse_time(time).has_value() && !rest.empty();
    }
    return false;
}

std::optional<ReplayLog> read_trace(const std::vector<std::string_view>& lines, std::string& error) {
    ReplayLog log;
    log.is_trace = true;
    std::vector<TraceEvent> events;
    bool swapped = false;  // the peer's own trace: its TX is what the receiver sent
    for (std::string_view line : lines) {
        if (line.empty() || line[0] == '#') continue;
        const auto [time, after_time] = split_word(line);
        const auto [port, after_port] = split_word(after_time);
        const auto [kind, rest] = split_word(after_port);
        const std::optional<std::int64_t> t = parse_time(time);
        if (!t || port.empty() || kind.empty()) {
            ++log.skipped_lines;
            continue;
        }
        if (kind == "SPEED") {
            if (log.port.empty() || port == log.port) {
                // "9600 8N1"
                const auto [baud, shape] = split_word(rest);
                unsigned long b = 0;
                const auto r = std::from_chars(baud.data(), baud.data() + baud.size(), b);
                if (r.ec == std::errc{} && b > 0 && b <= 1'000'000 && shape.size() == 3 &&
                    (log.port.empty() || events.empty())) {
                    log.format.baud = static_cast<std::uint32_t>(b);
                    log.format.data_bits = static_cast<std::uint8_t>(std::clamp(shape[0] - '0', 5, 8));
                    log.format.parity = shape[1];
                    log.format.stop_bits = static_cast<std::uint8_t>(shape[2] == '2' ? 2 : 1);
                }
            }
            continue;
        }
        if (kind != "TX" && kind != "RX") continue;  // DROP, NOTE, MODEM, OVERRUN, kinds to come
        if (is_frame_text(rest)) continue;
        if (log.port.empty()) {
            log.port = std::string(port);
            swapped = port == "LINE";
        }
        if (port != log.port) continue;
        events.push_back({*t, (kind == "RX") != swapped, unescape_trace_text(rest)});
    }
    if (events.empty()) {
        error = "the trace holds no sentences of a receiver line";
        return std::nullopt;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TraceEvent& a, const TraceEvent& b) { return a.t_us < b.t_us; });

    const std::int64_t char_us = log.format.char_time();
    // Whose answer a receiver line is: the command last sent before its first byte went out.
    // (A line is written once its last byte is in, so a command the program sent while the
    // line came in is written first: the line is still the earlier command's answer.)
    struct Owner {
        std::string key;
        std::size_t index;
        std::int64_t since;  // the command's end
    };
    std::vector<Owner> sent;  // every command, in the order sent
    std::string command;      // the program's bytes since its last line end
    std::string line;         // the receiver's bytes since its last line end
    std::int64_t line_end = 0;
    const auto put_line = [&] {
        if (line.empty()) return;
        // The time is that of the last byte: the first went out a character time per byte before.
        const std::int64_t start = line_end - static_cast<std::int64_t>(line.size()) * char_us;
        const auto after = std::upper_bound(sent.begin(), sent.end(), start,
                                            [](std::int64_t t, const Owner& o) { return t < o.since; });
        const Owner* owner = after == sent.begin() ? nullptr : &*(after - 1);
        std::vector<ReplayChunk>& into = owner ? log.answers[owner->key][owner->index] : log.free;
        const std::int64_t at = std::max<std::int64_t>(owner ? start - owner->since : start, 0);
        // A host that read a burst at once stamps its lines close together; they still go out
        // in the order recorded.
        into.push_back({into.empty() ? at : std::max(at, into.back().at_us), std::move(line)});
        line.clear();
    };
    for (TraceEvent& e : events) {
        if (!e.from_receiver) {
            // A command may be written in pieces; it is sent once its line end is.
            for (char c : e.bytes) {
                command.push_back(c);
                if (c != '\n') continue;
                const std::string key = command_key(command);
                log.commands.push_back(key);
                auto& list = log.answers[key];
                list.emplace_back();
                sent.push_back({key, list.size() - 1, e.t_us});
                command.clear();
            }
            continue;
        }
        // A receiver line written in pieces (a byte trace turned into lines) is sent whole.
        for (char c : e.bytes) {
            line.push_back(c);
            line_end = e.t_us;
            if (c == '\n') put_line();
        }
    }
    put_line();
    if (!command.empty()) {
        // The program's last bytes never met a line end: a command all the same.
        const std::string key = command_key(command);
        log.commands.push_back(key);
        log.answers[key].emplace_back();
    }
    return log;
}

}  // namespace

std::string command_key(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return std::string(line);
}

std::string unescape_trace_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'r': out.push_back('\r'); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        case '!': break;  // the next byte came with a framing error: it is sent plain
        case 'x': {
            unsigned v = 0;
            if (i + 2 < text.size() &&
                std::from_chars(text.data() + i + 1, text.data() + i + 3, v, 16).ptr == text.data() + i + 3) {
                out.push_back(static_cast<char>(v));
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        }
        default:
            out.push_back('\\');
            out.push_back(c);
            break;
        }
    }
    return out;
}

std::optional<ReplayLog> read_replay_log(std::string_view text, std::string& error) {
    const std::vector<std::string_view> lines = lines_of(text);
    if (looks_like_trace(lines)) return read_trace(lines, error);
    ReplayLog log = read_plain(lines);
    if (log.free.empty()) {
        error = "no sentences in it (neither a trace nor a log of one sentence a line)";
        return std::nullopt;
    }
    return log;
}

std::optional<ReplayLog> load_replay_files(const std::vector<std::string>& paths, std::string& error) {
    std::optional<ReplayLog> all;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        if (!in || in.bad()) {
            error = "cannot read " + path;
            return std::nullopt;
        }
        std::optional<ReplayLog> one = read_replay_log(text.str(), error);
        if (!one) {
            error = path + ": " + error;
            return std::nullopt;
        }
        if (!all) all = std::move(*one);
        else merge_replay_logs(*all, std::move(*one));
    }
    if (!all) error = "no recording named";
    return all;
}

void merge_replay_logs(ReplayLog& into, ReplayLog more) {
    if (!into.is_trace && more.is_trace) {
        into.port = more.port;
        into.format = more.format;
    }
    into.is_trace = into.is_trace || more.is_trace;
    into.free.insert(into.free.end(), std::make_move_iterator(more.free.begin()),
                     std::make_move_iterator(more.free.end()));
    std::stable_sort(into.free.begin(), into.free.end(),
                     [](const ReplayChunk& a, const ReplayChunk& b) { return a.at_us < b.at_us; });
    for (auto& [key, list] : more.answers) into.answers.try_emplace(key, std::move(list));
    into.commands.insert(into.commands.end(), more.commands.begin(), more.commands.end());
    into.skipped_lines += more.skipped_lines;
}

}  // namespace peers::receiver
