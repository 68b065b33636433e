// Names the DOS way: letter case as DOS names, switches and key names treat it (ASCII letters
// only, the same under every host locale), and the 8.3 file name.
#pragma once
#include <string>
#include <string_view>

namespace pc {

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string ascii_upper(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// An 8.3 DOS file name: a base of 1 to 8 characters, optionally a dot and an extension of 1
// to 3, each character printable ASCII other than a blank and \"*+,./:;<=>?[\]|.
bool is_83_name(std::string_view name);

}  // namespace pc
