// DOS wildcard matching of file names.
#include <cctype>

#include "pc/dos.h"
#include "pc/dos_names.h"

namespace pc {

namespace {

constexpr char fold(char c) { return ascii_upper(c); }

// One side of the dot: '*' matches the rest of the side (whatever follows it in the pattern
// is ignored), '?' one character or the end of the side, any other character itself.
bool side_match(std::string_view pattern, std::string_view name) {
    std::size_t i = 0;
    for (char p : pattern) {
        if (p == '*') return true;
        if (p == '?') {
            if (i < name.size()) ++i;
            continue;
        }
        if (i >= name.size() || fold(p) != fold(name[i])) return false;
        ++i;
    }
    return i == name.size();
}

// Base and extension: split at the last dot; no dot, no extension.
std::pair<std::string_view, std::string_view> split_name(std::string_view s) {
    const std::size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) return {s, {}};
    return {s.substr(0, dot), s.substr(dot + 1)};
}

}  // namespace

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    const auto [pbase, pext] = split_name(pattern);
    const auto [nbase, next] = split_name(name);
    return side_match(pbase, nbase) && side_match(pext, next);
}

}  // namespace pc
