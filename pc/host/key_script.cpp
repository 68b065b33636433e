#include "pc/host/key_script.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "pc/dos_names.h"
#include "pc/host/snapshot.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace pc::host {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

// A carriage return is stripped only at the end, where a CRLF file leaves one.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && (is_space(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Removes a trailing comment from what follows a command word (trimmed, so it came after
// white space): a '#' at its start or after white space.
std::string_view strip_comment(std::string_view s) {
    // A '#' inside a word is part of it: "a#b.png # note" gives "a#b.png".
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || is_space(s[i - 1]))) return trim(s.substr(0, i));
    return s;
}

// "1.5", "250ms", "2s": a non-negative duration of at most 10^6 seconds.
std::optional<Micros> parse_duration(std::string_view s) {
    // A number without a suffix counts seconds.
    Micros unit = kMicrosPerSecond;
    // Tested before the plain "s", which "250ms" ends in as well. The size tests keep a bare
    // suffix from being cut down to nothing.
    if (s.size() > 2 && s.substr(s.size() - 2) == "ms") {
        unit = kMicrosPerMs;
        s.remove_suffix(2);
    } else if (s.size() > 1 && s.back() == 's') {
        s.remove_suffix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t whole = 0;
    std::size_t i = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        whole = whole * 10 + (s[i] - '0');
        // Stops long before the sum could overflow. The bound is wide enough for milliseconds, as
        // 10^9 ms is just the 10^6 seconds allowed below.
        if (whole > 1000000000) return std::nullopt;
    }
    Micros frac = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        // Each digit is worth a tenth of the one before: "1.5" adds 5 * 100000 to 1000000, giving
        // 1500000 microseconds. Digits finer than a microsecond add 0, because `scale` has then
        // reached 0.
        Micros scale = unit;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            scale /= 10;
            frac += (s[i] - '0') * scale;
        }
    }
    // Anything left over, such as a sign or a second dot, is refused, and so is a lone "."; ".5"
    // and "1." pass.
    if (i != s.size() || (i == 1 && s[0] == '.')) return std::nullopt;
    const Micros total = whole * unit + frac;
    if (total > 1000000 * kMicrosPerSecond) return std::nullopt;
    return total;
}

std::string at_line(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

std::optional<std::vector<ScriptCommand>> parse_key_script(std::string_view text, std::string& error) {
    std::vector<ScriptCommand> out;
    int line_no = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        ++line_no;
        const std::size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        std::string_view line = raw;
        while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        std::size_t end = 0;
        while (end < line.size() && !is_space(line[end])) ++end;
        const std::string_view word = line.substr(0, end);
        // The text of `type` is everything after the one blank that follows the word.
        const std::string_view verbatim = end < line.size() ? line.substr(end + 1) : std::string_view{};
        const std::string_view rest = strip_comment(trim(line.substr(end)));

        ScriptCommand cmd;
        cmd.line = line_no;
        if (equal_ignoring_case(word, "type")) {
            if (verbatim.empty()) {
                error = at_line(line_no, "type needs a text");
                return std::nullopt;
            }
            for (char c : verbatim) {
                auto key = key_from_name(std::string_view(&c, 1));
                if (!key) {
                    error = at_line(line_no, "type: a character that is no key");
                    return std::nullopt;
                }
                cmd.kind = ScriptCommand::Kind::Key;
                cmd.key = *key;
                out.push_back(cmd);
            }
        } else if (equal_ignoring_case(word, "wait")) {
            auto d = parse_duration(rest);
            if (!d) {
                error = at_line(line_no,
                                "wait needs a duration such as 2, 0.5 or 300ms, not \"" + std::string(rest) + "\"");
                return std::nullopt;
            }
            cmd.kind = ScriptCommand::Kind::Wait;
            cmd.wait = *d;
            out.push_back(cmd);
        } else if (equal_ignoring_case(word, "idle")) {
            if (!rest.empty()) {
                error = at_line(line_no, "idle takes nothing after it");
                return std::nullopt;
            }
            cmd.kind = ScriptCommand::Kind::Idle;
            out.push_back(cmd);
        } else if (equal_ignoring_case(word, "snap")) {
            if (rest.empty()) {
                error = at_line(line_no, "snap needs a path");
                return std::nullopt;
            }
            cmd.kind = ScriptCommand::Kind::Snap;
            cmd.path = std::string(rest);
            out.push_back(cmd);
        } else {
            auto key = key_from_name(word);
            if (!key) {
                error = at_line(line_no, "unknown key \"" + std::string(word) + "\"; the keys are " + key_names() +
                                             "; the commands type, wait, idle, snap");
                return std::nullopt;
            }
            if (!rest.empty()) {
                error = at_line(line_no, "unexpected \"" + std::string(rest) + "\" after the key");
                return std::nullopt;
            }
            cmd.kind = ScriptCommand::Kind::Key;
            cmd.key = *key;
            out.push_back(cmd);
        }
    }
    return out;
}

KeyScript::KeyScript(Machine& machine, std::vector<ScriptCommand> commands)
    : snap([&machine](const std::string& path) { write_snap(machine.video(), path); }), machine_(machine),
      commands_(std::move(commands)) {}

// Nullopt means nothing to type yet, or nothing left; `exhausted()` tells the two apart. The
// exchange empties `pending_`, so a key is delivered once.
std::optional<KeyPress> KeyScript::poll_key() {
    if (!pending_) advance();
    return std::exchange(pending_, std::nullopt);
}

// `next_` has already moved on when the last key is pending, so both have to be looked at.
bool KeyScript::exhausted() const { return next_ >= commands_.size() && !pending_; }

// Runs the script up to its next key (which becomes the pending key), an unfinished wait or
// an idle; one key at a time, so nothing moves while a key is pending.
void KeyScript::advance() {
    while (!pending_ && next_ < commands_.size()) {
        const ScriptCommand& cmd = commands_[next_];
        switch (cmd.kind) {
        case ScriptCommand::Kind::Key:
            pending_ = cmd.key;
            ++next_;
            return;
        case ScriptCommand::Kind::Wait:
            if (!wait_until_) {
                wait_until_ = machine_.now() + cmd.wait;
                machine_.scheduler().schedule_at(*wait_until_, [] {});  // so idle() wakes then
            }
            if (machine_.now() < *wait_until_) return;
            wait_until_.reset();
            ++next_;
            break;
        case ScriptCommand::Kind::Idle: return;  // completed by on_idle()
        case ScriptCommand::Kind::Snap:
            ++next_;
            if (snap) snap(cmd.path);
            break;
        }
    }
}

void KeyScript::on_idle(bool in_key_wait) {
    if (!in_key_wait) return;  // a look between steps, not a wait for the operator
    if (next_ < commands_.size() && commands_[next_].kind == ScriptCommand::Kind::Idle) {
        ++next_;
        advance();
        // A key is ready: let the idle turn end now rather than at the next event.
        if (pending_) machine_.scheduler().schedule_at(machine_.now(), [] {});
    }
    if (exhausted()) {
        std::fputs("key script ended\n", stderr);
        terminate_process(3);
    }
}

}  // namespace pc::host
