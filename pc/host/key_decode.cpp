#include "pc/host/key_decode.h"

#include <term.h>

#include <cctype>
#include <string_view>

namespace pc::host {
namespace {

std::optional<KeyPress> named(const char* name) { return key_from_name(name); }

// Escape sequences (after the ESC) and the key each stands for.
struct Sequence {
    std::string_view bytes;
    const char* key;
};
constexpr Sequence kSequences[] = {
    {"[A", "Up"},    {"[B", "Down"}, {"[C", "Right"}, {"[D", "Left"}, {"[H", "Home"}, {"[F", "End"},
    {"OA", "Up"},    {"OB", "Down"}, {"OC", "Right"}, {"OD", "Left"}, {"OH", "Home"}, {"OF", "End"},
    {"[1~", "Home"}, {"[4~", "End"}, {"[7~", "Home"}, {"[8~", "End"}, {"[3~", "Del"}, {"[5~", "PgUp"},
    {"[6~", "PgDn"}, {"OP", "F1"},   {"OQ", "F2"},    {"OR", "F3"},   {"OS", "F4"},   {"[11~", "F1"},
    {"[12~", "F2"},  {"[13~", "F3"}, {"[14~", "F4"},  {"[15~", "F5"}, {"[17~", "F6"}, {"[18~", "F7"},
    {"[19~", "F8"},  {"[20~", "F9"}, {"[21~", "F10"}, {"[[A", "F1"},  {"[[B", "F2"},  {"[[C", "F3"},
    {"[[D", "F4"},   {"[[E", "F5"},
};

// The terminfo capability of each key a terminal's description may give.
struct TerminalKey {
    const char* key;
    const char* capability;
};
constexpr TerminalKey kTerminalKeys[] = {
    {"Up", "kcuu1"}, {"Down", "kcud1"}, {"Left", "kcub1"}, {"Right", "kcuf1"}, {"PgUp", "kpp"},
    {"PgDn", "knp"}, {"Home", "khome"}, {"End", "kend"},   {"Del", "kdch1"},   {"Enter", "kent"},
    {"F1", "kf1"},   {"F2", "kf2"},     {"F3", "kf3"},     {"F4", "kf4"},      {"F5", "kf5"},
    {"F6", "kf6"},   {"F7", "kf7"},     {"F8", "kf8"},     {"F9", "kf9"},      {"F10", "kf10"},
};

}  // namespace

void EscapeDecoder::seed_from_terminfo(int fd) {
    // The description the display already holds, else the one TERM names, read for this only.
    const bool loaded_here = cur_term == nullptr;
    int error = 0;
    if (loaded_here && setupterm(nullptr, fd, &error) != 0) return;  // ERR: no TERM, or no description of it
    for (const TerminalKey& k : kTerminalKeys) {
        const char* text = tigetstr(k.capability);
        if (!text || text == reinterpret_cast<const char*>(-1) || text[0] != '\x1b' || text[1] == '\0') continue;
        if (auto key = named(k.key)) extra_.push_back({std::string(text + 1), *key});
    }
    if (loaded_here) del_curterm(set_curterm(nullptr));
}

std::optional<KeyPress> key_from_byte(std::uint8_t byte) {
    switch (byte) {
    case '\r':
    case '\n': return named("Enter");
    case '\t': return named("Tab");
    case 0x08:
    case 0x7F: return named("Backspace");
    case 0x1B: return named("Esc");
    default: break;
    }
    if (byte >= 1 && byte <= 26) {
        // Ctrl + letter: the control code with the letter key's scan code.
        auto letter = key_from_name(std::string(1, static_cast<char>('a' + byte - 1)));
        return KeyPress{byte, letter ? letter->scan : std::uint8_t{0}};
    }
    return key_from_name(std::string(1, static_cast<char>(byte)));
}

void EscapeDecoder::feed(std::uint8_t byte, std::vector<KeyPress>& out) {
    if (seq_.empty()) {
        if (byte == 0x1B) {
            seq_.push_back(static_cast<char>(byte));
        } else if (auto key = key_from_byte(byte)) {
            out.push_back(*key);
        }
        return;
    }
    if (byte == 0x1B) {
        // A second ESC: the first stood alone.
        flush(out);
        seq_.push_back(static_cast<char>(byte));
        return;
    }
    if (seq_.size() == 1 && byte != '[' && byte != 'O') {
        // Alt + key or Esc then a key: Esc, then the key.
        flush(out);
        feed(byte, out);
        return;
    }
    seq_.push_back(static_cast<char>(byte));
    finish(out);
}

void EscapeDecoder::finish(std::vector<KeyPress>& out) {
    std::string_view body = std::string_view(seq_).substr(1);
    for (const auto& [bytes, key] : extra_) {
        if (bytes == body) {
            out.push_back(key);
            seq_.clear();
            return;
        }
    }
    for (const Sequence& s : kSequences) {
        if (s.bytes == body) {
            if (auto key = key_from_name(s.key)) out.push_back(*key);
            seq_.clear();
            return;
        }
    }
    // A sequence ends with a letter or '~' (after "[[" only the letter counts); a long or
    // ended one that matched nothing is a key we do not have.
    char last = body.back();
    bool ended = body.size() >= 2 && (std::isalpha(static_cast<unsigned char>(last)) || last == '~') && !(body == "[[");
    if (ended || body.size() > 8) seq_.clear();
}

void EscapeDecoder::flush(std::vector<KeyPress>& out) {
    if (seq_ == "\x1b") {
        if (auto key = named("Esc")) out.push_back(*key);
    }
    seq_.clear();
}

}  // namespace pc::host
