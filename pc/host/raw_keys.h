// Keys for a line-oriented program in the terminal, read one at a time.
#pragma once
#include <memory>
#include <optional>

#include "pc/keyboard.h"

namespace pc {
class Machine;
}

namespace pc::host {

// Raw single-key mode for a line-oriented program (the PC utility): keys are delivered one at
// a time, nothing is echoed, Ctrl-C arrives as a key unless `ctrl_c_quits` keeps it the
// signal that ends the run; restored on every way out.
class RawKeys final : public KeySource {
public:
    static std::unique_ptr<RawKeys> open(Machine& machine, bool ctrl_c_quits);
    ~RawKeys() override;
    std::optional<KeyPress> poll_key() override;

private:
    RawKeys() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc::host
