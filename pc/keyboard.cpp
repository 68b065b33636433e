// The BIOS keyboard service and key names.
#include "pc/keyboard.h"

#include <array>
#include <cstring>

#include "pc/dos_names.h"
#include "pc/machine.h"

namespace pc {

namespace {

struct NamedKey {
    const char* name;
    KeyPress key;
};

// Named keys and their BIOS codes (extended keys: ascii 0 and the scan code).
constexpr std::array<NamedKey, 24> kNamedKeys{{
    {"Enter", {13, 0x1C}}, {"Esc", {27, 0x01}}, {"Backspace", {8, 0x0E}}, {"Tab", {9, 0x0F}},   {"Space", {' ', 0x39}},
    {"Up", {0, 0x48}},     {"Down", {0, 0x50}}, {"Left", {0, 0x4B}},      {"Right", {0, 0x4D}}, {"PgUp", {0, 0x49}},
    {"PgDn", {0, 0x51}},   {"Home", {0, 0x47}}, {"End", {0, 0x4F}},       {"Del", {0, 0x53}},   {"F1", {0, 0x3B}},
    {"F2", {0, 0x3C}},     {"F3", {0, 0x3D}},   {"F4", {0, 0x3E}},        {"F5", {0, 0x3F}},    {"F6", {0, 0x40}},
    {"F7", {0, 0x41}},     {"F8", {0, 0x42}},   {"F9", {0, 0x43}},        {"F10", {0, 0x44}},
}};

// Other names scripts may use for the same keys.
struct KeyAlias {
    const char* alias;
    const char* name;
};
constexpr std::array<KeyAlias, 7> kAliases{{
    {"Escape", "Esc"},
    {"Return", "Enter"},
    {"Delete", "Del"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {"PgDown", "PgDn"},
    {"BS", "Backspace"},
}};

// Scan code of the key that types a printable character on a US keyboard.
std::uint8_t scan_of(char c) {
    static constexpr const char* kRows[] = {
        "1234567890-=", "!@#$%^&*()_+",   // 02h..0Dh
        "qwertyuiop[]", "QWERTYUIOP{}",   // 10h..1Bh
        "asdfghjkl;'`", "ASDFGHJKL:\"~",  // 1Eh..29h
        "zxcvbnm,./",   "ZXCVBNM<>?",     // 2Ch..35h
    };
    static constexpr std::uint8_t kFirst[] = {0x02, 0x02, 0x10, 0x10, 0x1E, 0x1E, 0x2C, 0x2C};
    for (std::size_t r = 0; r < 8; ++r)
        if (const char* at = std::strchr(kRows[r], c); at && c != '\0')
            return static_cast<std::uint8_t>(kFirst[r] + (at - kRows[r]));
    if (c == '\\' || c == '|') return 0x2B;
    if (c == ' ') return 0x39;
    return 0;
}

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

Keyboard::Keyboard(Machine& machine) : machine_(machine) {}

bool Keyboard::key_waiting() {
    machine_.interrupt_point();
    // A source that gives nothing and is not exhausted holds the rest back (a script's wait).
    for (KeySource* source : sources_) {
        if (!typed_.empty()) break;
        if (auto key = source->poll_key()) {
            typed_.push_back(*key);
            break;
        }
        if (!source->exhausted()) break;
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

void Keyboard::attach(KeySource& source) { sources_.push_back(&source); }
void Keyboard::detach(KeySource& source) { std::erase(sources_, &source); }
void Keyboard::push(KeyPress key) { typed_.push_back(key); }

KeySource* Keyboard::current_source() const {
    for (KeySource* source : sources_)
        if (!source->exhausted()) return source;
    return sources_.empty() ? nullptr : sources_.back();
}

void Keyboard::on_idle() {
    if (!polled_empty_ || !typed_.empty()) return;  // not waiting for a key
    if (on_waiting_for_key) on_waiting_for_key();
    if (!typed_.empty()) return;  // the hook typed a key: the wait is over
    if (KeySource* source = current_source()) source->on_idle(key_waits_ > 0);
}

}  // namespace pc
