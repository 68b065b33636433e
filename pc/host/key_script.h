// A key script (--keys=FILE) as a source of keys: keys, waits on the machine clock, `idle`
// (met only while the program waits for the operator) and snaps of the display.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"

namespace pc {
class Machine;
}

namespace pc::host {

struct ScriptCommand {
    enum class Kind { Key, Wait, Idle, Snap };
    Kind kind = Kind::Key;
    KeyPress key{};
    Micros wait = 0;   // Wait
    std::string path;  // Snap (without extension)
    int line = 0;      // source line, for messages
};

// Parses a key script: one command a line, '#' starts a comment; `type TEXT` expands into its
// characters. On an error, returns nothing and sets `error` to one line naming the line number.
std::optional<std::vector<ScriptCommand>> parse_key_script(std::string_view text, std::string& error);

// Gives the script's keys one at a time. When it is over and no source follows it, the next
// idle in a key wait ends the run (exit status 3, "key script ended").
class KeyScript final : public KeySource {
public:
    KeyScript(Machine& machine, std::vector<ScriptCommand> commands);

    std::optional<KeyPress> poll_key() override;
    void on_idle(bool in_key_wait) override;
    bool exhausted() const override;

    // Takes a snap; by default PATH.png and PATH.txt of the machine's display.
    std::function<void(const std::string& path)> snap;

private:
    void advance();

    Machine& machine_;
    std::vector<ScriptCommand> commands_;
    std::size_t next_ = 0;
    std::optional<Micros> wait_until_;
    std::optional<KeyPress> pending_;  // the key the script has reached
};

}  // namespace pc::host
