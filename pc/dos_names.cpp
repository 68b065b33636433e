/*
 * Folds and compares text by ASCII letters alone, and checks whether a name has the 8.3 form.
 */
#include "pc/dos_names.h"

#include <algorithm>

namespace pc {

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // Passing both ends makes texts of different length unequal, so a mere prefix does not match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

bool is_83_name(std::string_view name) {
    constexpr std::string_view kReserved = "\"*+,/:;<=>?[\\]|";
    const std::size_t dot = name.find('.');
    // Without a dot, find gives npos and the base is the whole name.
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    // A trailing dot is refused: "README." has a dot but an empty extension.
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    for (std::string_view part : {base, ext})
        for (char c : part) {
            const auto u = static_cast<unsigned char>(c);
            // The dot test catches a second dot: "A.B.C" has the extension "B.C", which passes the
            // length check.
            if (u <= 0x20 || u >= 0x7F || c == '.' || kReserved.find(c) != std::string_view::npos) return false;
        }
    return true;
}

}  // namespace pc
