// The BIOS keyboard service, key names and key scripts.
#include "pc/keyboard.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/machine.h"
#include "pc/run.h"
#include "pc/dos_names.h"

namespace pc {

namespace {

struct NamedKey {
    const char* name;
    KeyPress key;
};

// Named keys and their BIOS codes (extended keys: ascii 0 and the scan code).
constexpr std::array<NamedKey, 24> kNamedKeys{{
    {"Enter", {13, 0x1C}}, {"Esc", {27, 0x01}}, {"Backspace", {8, 0x0E}}, {"Tab", {9, 0x0F}},
    {"Space", {' ', 0x39}},
    {"Up", {0, 0x48}}, {"Down", {0, 0x50}}, {"Left", {0, 0x4B}}, {"Right", {0, 0x4D}},
    {"PgUp", {0, 0x49}}, {"PgDn", {0, 0x51}}, {"Home", {0, 0x47}}, {"End", {0, 0x4F}},
    {"Del", {0, 0x53}},
    {"F1", {0, 0x3B}}, {"F2", {0, 0x3C}}, {"F3", {0, 0x3D}}, {"F4", {0, 0x3E}}, {"F5", {0, 0x3F}},
    {"F6", {0, 0x40}}, {"F7", {0, 0x41}}, {"F8", {0, 0x42}}, {"F9", {0, 0x43}}, {"F10", {0, 0x44}},
}};

// Other names scripts may use for the same keys.
struct KeyAlias {
    const char* alias;
    const char* name;
};
constexpr std::array<KeyAlias, 7> kAliases{{
    {"Escape", "Esc"}, {"Return", "Enter"}, {"Delete", "Del"}, {"PageUp", "PgUp"}, {"PageDown", "PgDn"},
    {"PgDown", "PgDn"}, {"BS", "Backspace"},
}};

// Scan code of the key that types a printable character on a US keyboard.
std::uint8_t scan_of(char c) {
    static constexpr const char* kRows[] = {
        "1234567890-=", "!@#$%^&*()_+",   // 02h..0Dh
        "qwertyuiop[]", "QWERTYUIOP{}",   // 10h..1Bh
        "asdfghjkl;'`", "ASDFGHJKL:\"~",  // 1Eh..29h
        "zxcvbnm,./", "ZXCVBNM<>?",       // 2Ch..35h
    };
    static constexpr std::uint8_t kFirst[] = {0x02, 0x02, 0x10, 0x10, 0x1E, 0x1E, 0x2C, 0x2C};
    for (std::size_t r = 0; r < 8; ++r)
        if (const char* at = std::strchr(kRows[r], c); at && c != '\0')
            return static_cast<std::uint8_t>(kFirst[r] + (at - kRows[r]));
    if (c == '\\' || c == '|') return 0x2B;
    if (c == ' ') return 0x39;
    return 0;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && (is_space(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Removes a trailing comment from what follows a command word (trimmed, so it came after
// white space): a '#' at its start or after white space.
std::string_view strip_comment(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || is_space(s[i - 1]))) return trim(s.substr(0, i));
    return s;
}

// "1.5", "250ms", "2s": a non-negative duration of at most 10^6 seconds.
std::optional<Micros> parse_duration(std::string_view s) {
    Micros unit = kMicrosPerSecond;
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
        if (whole > 1000000000) return std::nullopt;
    }
    Micros frac = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        Micros scale = unit;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            scale /= 10;
            frac += (s[i] - '0') * scale;
        }
    }
    if (i != s.size() || (i == 1 && s[0] == '.')) return std::nullopt;
    const Micros total = whole * unit + frac;
    if (total > 1000000 * kMicrosPerSecond) return std::nullopt;
    return total;
}

std::string at_line(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

std::optional<KeyPress> key_from_name(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return std::nullopt;
        return KeyPress{static_cast<std::uint8_t>(c), scan_of(c)};
    }
    for (const KeyAlias& a : kAliases)
        if (equal_ignoring_case(name, a.alias)) name = a.name;
    for (const NamedKey& k : kNamedKeys)
        if (equal_ignoring_case(name, k.name)) return k.key;
    return std::nullopt;
}

std::string key_names() {
    std::string out;
    for (const NamedKey& k : kNamedKeys) out += std::string(out.empty() ? "" : ", ") + k.name;
    out += " (also";
    for (std::size_t i = 0; i < kAliases.size(); ++i) out += std::string(i ? ", " : " ") + kAliases[i].alias;
    return out + "), or one printable character";
}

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
                error = at_line(line_no, "wait needs a duration such as 2, 0.5 or 300ms, not \"" + std::string(rest) + "\"");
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

Keyboard::Keyboard(Machine& machine) : machine_(machine) {}

bool Keyboard::key_waiting() {
    machine_.interrupt_point();
    advance_script();
    if (typed_.empty() && source_ && script_done()) {
        if (auto key = source_->poll_key()) typed_.push_back(*key);
    }
    polled_empty_ = typed_.empty();
    return !polled_empty_;
}

KeyPress Keyboard::read_key() {
    const KeyWait waiting(*this);
    while (!key_waiting()) machine_.idle();
    const KeyPress key = typed_.front();
    typed_.pop_front();
    polled_empty_ = false;
    return key;
}

void Keyboard::set_script(std::vector<ScriptCommand> script) {
    script_ = std::move(script);
    next_ = 0;
    has_script_ = true;
    wait_until_.reset();
}

void Keyboard::set_source(KeySource* source) { source_ = source; }
void Keyboard::push(KeyPress key) { typed_.push_back(key); }
bool Keyboard::script_done() const { return next_ >= script_.size(); }

// Runs the script up to its next key (which becomes the pending key), an unfinished wait or
// an idle; one key at a time, so nothing moves while a key is pending.
void Keyboard::advance_script() {
    while (typed_.empty() && next_ < script_.size()) {
        const ScriptCommand& cmd = script_[next_];
        switch (cmd.kind) {
        case ScriptCommand::Kind::Key:
            typed_.push_back(cmd.key);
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
        case ScriptCommand::Kind::Idle:
            return;   // completed by on_idle()
        case ScriptCommand::Kind::Snap:
            ++next_;
            snap(cmd.path);
            break;
        }
    }
}

void Keyboard::on_idle() {
    if (!polled_empty_ || !typed_.empty()) return;   // not waiting for a key
    if (on_waiting_for_key) on_waiting_for_key();
    if (key_waits_ == 0) return;   // a look between steps, not a wait for the operator
    if (next_ < script_.size() && script_[next_].kind == ScriptCommand::Kind::Idle) {
        ++next_;
        advance_script();
        // A key is ready: let the idle turn end now rather than at the next event.
        if (!typed_.empty()) machine_.scheduler().schedule_at(machine_.now(), [] {});
    }
    if (has_script_ && script_done() && typed_.empty() && !source_) {
        std::fputs("key script ended\n", stderr);
        terminate_process(3);
    }
}

void Keyboard::snap(const std::string& path) {
    if (snap_handler) snap_handler(path);
}

}  // namespace pc
