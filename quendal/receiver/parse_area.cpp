/*
 * Cuts a sentence into its comma-separated fields and converts single fields to numbers or text.
 * The splitter walks its own copy of the line, and the field_get overloads read the pieces back
 * from a ParseArea that the dispatcher has filled. A conversion writes its target only when the
 * field is present and holds a value that fits, so whatever the caller put there beforehand serves
 * as the default.
 */
#include "quendal/receiver/parse_area.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quendal {

FieldSplitter::FieldSplitter(std::string_view line) : text_(",") { text_.append(line); }

int FieldSplitter::next_field(std::span<char, 152> dest) {
    dest[0] = '\0';
    const std::size_t comma = text_.find(',', cursor_);
    if (comma == std::string::npos) {
        cursor_ = text_.size();
        return 0;
    }
    // Steps past the comma but not past the field, so an empty field still counts. For ",A,,B" the
    // cursor goes 1, 3, 4 and the fields are "A", "" and "B".
    cursor_ = comma + 1;
    const std::size_t end = text_.find_first_of(",\r\n*", cursor_);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    copy_text(dest, std::string_view(text_).substr(cursor_, stop - cursor_));
    return 1;
}

void copy_text(std::span<char> dest, std::string_view text) {
    if (dest.empty()) return;
    // One byte is kept for the terminator, so a 5-byte buffer takes at most 4 characters. The
    // empty check above keeps size() - 1 from wrapping.
    const std::size_t n = std::min(text.size(), dest.size() - 1);
    if (n) std::memcpy(dest.data(), text.data(), n);
    dest[n] = '\0';
}

std::string_view text_of(std::span<const char> buffer) {
    // The search is bounded by the buffer, so a buffer without a NUL gives its whole length. The
    // view borrows the buffer and changes with it.
    const void* nul = std::memchr(buffer.data(), '\0', buffer.size());
    return std::string_view(buffer.data(), nul ? static_cast<const char*>(nul) - buffer.data() : buffer.size());
}

bool field_is_present(const ParseArea& area, int index) {
    return index >= 0 && index < kParseFields && area.field_present[index] == 1;
}

std::string_view field_view(const ParseArea& area, int index) {
    if (index < 0 || index >= kParseFields) return {};
    return text_of(area.field_text[index]);
}

namespace {

// Leading blanks, an optional sign and at least one digit, as scanf reads an integer; what
// follows the digits is ignored.
bool parse_integer(std::string_view text, long long& value) {
    std::string s(text);
    const char* p = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = p + ((*p == '+' || *p == '-') ? 1 : 0);
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    // strtoll sets errno on overflow but does not clear it, so a stale error would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(p, &end, 10);
    return errno == 0 && end != p;
}

bool parse_real(std::string_view text, double& value) {
    std::string s(text);
    const char* p = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* q = p + ((*p == '+' || *p == '-') ? 1 : 0);
    if (!std::isdigit(static_cast<unsigned char>(*q)) && !(*q == '.' && std::isdigit(static_cast<unsigned char>(q[1]))))
        return false;  // no "inf", "nan" or hexadecimal forms
    // strtod would read "0x1F" as 31; this branch gives 0 instead.
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
        value = 0.0;  // scanf stops at the 'x'
        return true;
    }
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // A number too large for a double, such as "1e999", comes back infinite and is refused.
    if (end == p || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

void field_get(const ParseArea& area, int index, std::int16_t& target) {
    long long v = 0;
    // The range is checked before the cast: "40000" leaves the target alone instead of wrapping to
    // a negative number.
    if (field_is_present(area, index) && parse_integer(field_view(area, index), v) &&
        v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max())
        target = static_cast<std::int16_t>(v);
}

void field_get(const ParseArea& area, int index, std::uint16_t& target) {
    long long v = 0;
    if (field_is_present(area, index) && parse_integer(field_view(area, index), v) && v >= -65535 && v <= 65535)
        target = static_cast<std::uint16_t>(v);  // "-1" reads as 65535, as scanf does
}

void field_get(const ParseArea& area, int index, std::int32_t& target) {
    long long v = 0;
    if (field_is_present(area, index) && parse_integer(field_view(area, index), v) &&
        v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        target = static_cast<std::int32_t>(v);
}

void field_get(const ParseArea& area, int index, double& target) {
    double v = 0.0;
    if (field_is_present(area, index) && parse_real(field_view(area, index), v)) target = v;
}

void field_get(const ParseArea& area, int index, float& target) {
    double v = 0.0;
    if (field_is_present(area, index) && parse_real(field_view(area, index), v) &&
        std::fabs(v) <= std::numeric_limits<float>::max())
        target = static_cast<float>(v);
}

void field_get(const ParseArea& area, int index, char& target) {
    // Index 0 exists because dispatch marks a field present only when its first character is not
    // NUL.
    if (field_is_present(area, index)) target = field_view(area, index)[0];
}

void field_get(const ParseArea& area, int index, std::span<char> target) {
    if (field_is_present(area, index)) copy_text(target, field_view(area, index));
}

}  // namespace quendal
