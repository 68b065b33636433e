// Kept apart: <term.h> defines macros (columns, lines, ...) that clash with ordinary names.
#include "pc/host/term_entry.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace pc::host {

bool has_terminal_description(const char* term) {
    int err = 0;
    TERMINAL* const before = cur_term;
    if (setupterm(term, STDOUT_FILENO, &err) == OK) {
        del_curterm(cur_term);
        set_curterm(before);
        return true;
    }
    return err == 1;
}

}  // namespace pc::host
