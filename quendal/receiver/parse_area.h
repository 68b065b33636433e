// The fields of the sentence being dispatched, the comma splitter and the field parser.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quendal {

constexpr int kParseFields = 15;
constexpr std::size_t kFieldSize = 151;

struct ParseArea {
    std::array<char, kFieldSize> last_keyword{};
    std::array<std::array<char, kFieldSize>, kParseFields> field_text{};
    std::array<std::int16_t, kParseFields> field_present{};
};

// Splits a line at its commas. The line is taken with one comma in front, so the first field
// is the text before the line's first comma. A field ends at a comma, CR, LF or '*'.
class FieldSplitter {
public:
    explicit FieldSplitter(std::string_view line);
    // 1 and the next field (bounded, NUL-terminated) in `dest`; 0 and an empty `dest` at the end.
    int next_field(std::span<char, 152> dest);

private:
    std::string text_;
    std::size_t cursor_ = 0;
};

// Field conversion by the target's type. A field that is absent, or present but not a value
// of the type, leaves the target unchanged.
enum class FieldType : std::int16_t {
    kInt = 0,       // "%d" into 16-bit signed
    kUnsigned = 1,  // "%u" into 16-bit unsigned
    kDouble = 2,    // "%lf"
    kFloat = 3,     // "%lf" stored as 32-bit real
    kChar = 4,      // first character
    kText = 5,      // the whole text (cut to the target's size)
    kLong = 6,      // "%ld" into 32-bit signed
};

void field_get(const ParseArea& area, int index, std::int16_t& target);    // type 0
void field_get(const ParseArea& area, int index, std::uint16_t& target);   // type 1
void field_get(const ParseArea& area, int index, double& target);          // type 2
void field_get(const ParseArea& area, int index, float& target);           // type 3
void field_get(const ParseArea& area, int index, char& target);            // type 4
void field_get(const ParseArea& area, int index, std::span<char> target);  // type 5
void field_get(const ParseArea& area, int index, std::int32_t& target);    // type 6

// The text of field `index` ("" when absent or out of range).
std::string_view field_view(const ParseArea& area, int index);
bool field_is_present(const ParseArea& area, int index);

// Bounded copy of `text` into `dest` with its terminator (cut to fit).
void copy_text(std::span<char> dest, std::string_view text);
std::string_view text_of(std::span<const char> buffer);  // up to the first NUL

}  // namespace quendal
