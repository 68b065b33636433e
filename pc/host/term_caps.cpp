// Kept apart: <term.h> defines macros (columns, lines, ...) that clash with ordinary names.
#include "pc/host/term_caps.h"

#include <term.h>

#include <cctype>
#include <string_view>

namespace pc::host {
namespace {

// A string as written: without the padding delays ("$<5>") only slow terminals wanted.
std::string without_padding(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const std::size_t end = s.find('>', i + 2);
            // Only a closed, non-empty run of digits, '.', '*' or '/' counts as a delay. For
            // "$<5>" at 0, `end` is 3 and the loop goes on at 4; "$<>" or "$<a>" is copied as it
            // stands.
            bool delay = end != std::string_view::npos && end > i + 2;
            for (std::size_t k = i + 2; delay && k < end; ++k)
                delay = std::isdigit(static_cast<unsigned char>(s[k])) || s[k] == '.' || s[k] == '*' || s[k] == '/';
            if (delay) {
                i = end;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Absent (null) and not a string capability (-1) both come back empty, which callers test with
// empty(). Reads the current terminal, so setupterm() must have succeeded first.
std::string string_cap(const char* name) {
    const char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<const char*>(-1)) return {};
    return without_padding(s);
}

// tigetnum's negative answers, for absent or not numeric, become 0.
int number_cap(const char* name) {
    const int n = tigetnum(name);
    return n > 0 ? n : 0;
}

}  // namespace

// The result is copied at once, as tparm's buffer is reused by its next call. Without a `cup`
// string nothing is appended.
void TermCaps::move(std::string& out, int row, int column) const {
    if (cup.empty()) return;
    // Every parameter given, as the fixed-argument form of tparm wants.
    const char* s = tparm(cup.c_str(), static_cast<long>(row), static_cast<long>(column), 0L, 0L, 0L, 0L, 0L, 0L, 0L);
    if (s) out += without_padding(s);
}

LoadedTerm load_term_caps(const char* term, int fd) {
    LoadedTerm loaded;
    int err = 0;
    TERMINAL* const before = cur_term;
    if (setupterm(term, fd, &err) != 0) {  // ERR
        // A failed lookup leaves the terminal that was current before in place.
        set_curterm(before);
        loaded.lookup = err == 1 ? TermLookup::Unusable : TermLookup::NoEntry;
        return loaded;
    }
    TERMINAL* const ours = cur_term;
    // The last owner to let go runs this: the earlier terminal becomes current again before ours
    // is freed, so cur_term is not left pointing at it. If another has become current meanwhile,
    // that one stays.
    loaded.holder = std::shared_ptr<void>(ours, [before](void* t) {
        TERMINAL* const gone = static_cast<TERMINAL*>(t);
        if (cur_term == gone) set_curterm(before);
        del_curterm(gone);
    });
    loaded.lookup = TermLookup::Found;
    TermCaps& c = loaded.caps;
    c.cup = string_cap("cup");
    c.clear = string_cap("clear");
    c.el = string_cap("el");
    c.rev = string_cap("rev");
    c.sgr0 = string_cap("sgr0");
    c.smcup = string_cap("smcup");
    c.rmcup = string_cap("rmcup");
    c.civis = string_cap("civis");
    c.cnorm = string_cap("cnorm");
    c.smkx = string_cap("smkx");
    c.rmkx = string_cap("rmkx");
    // tigetflag can also be -1, for a name that is no flag, hence comparisons rather than plain
    // truth.
    c.bottom_right_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    c.described_columns = number_cap("cols");
    c.described_lines = number_cap("lines");
    return loaded;
}

}  // namespace pc::host
