// The BIOS keyboard service.
#include "pc/keyboard.h"

#include "pc/machine.h"

namespace pc {

std::optional<KeyPress> key_from_name(std::string_view) { return std::nullopt; }

std::optional<std::vector<ScriptCommand>> parse_key_script(std::string_view, std::string& error) {
    error = "key scripts are not supported yet";
    return std::nullopt;
}

Keyboard::Keyboard(Machine& machine) : machine_(machine) {}

bool Keyboard::key_waiting() { return !typed_.empty(); }
KeyPress Keyboard::read_key() {
    while (typed_.empty()) machine_.idle();
    KeyPress k = typed_.front();
    typed_.pop_front();
    return k;
}
void Keyboard::set_script(std::vector<ScriptCommand> script) { script_ = std::move(script); has_script_ = true; }
void Keyboard::set_source(KeySource* source) { source_ = source; }
void Keyboard::push(KeyPress key) { typed_.push_back(key); }
bool Keyboard::script_done() const { return next_ >= script_.size(); }
void Keyboard::on_idle() {}
void Keyboard::advance_script() {}

}  // namespace pc
