// The form model of the setting screens: field kinds, their records, the value an editor hands
// back, validators and form entries.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <variant>

#include "quendal/ui/units.h"

namespace quendal {

struct UiContext;
struct ChoiceList;

enum class FieldKind : std::int16_t {
    TextField = 0,
    RealField = 1,
    ChoiceField = 2,
    LatitudeField = 3,
    LongitudeField = 4,
    SignedIntField = 5,
    UnsignedIntField = 6,
    SignedLongField = 7,    // editor boxes only
    UnsignedLongField = 8,  // editor boxes only
    LongTextField = 9,
    ZoneOffsetField = 10,
    ChoiceTextField = 11,
    SecondsOfDayField = 12,  // editor boxes only
    DateField = 13,          // editor boxes only
    MinutesOfDayField = 14,
};

// A label or display text: 29 characters and the NUL.
using FieldText = std::array<char, 30>;
// The whole text of a long-text field: 60 characters and the NUL.
using LongFieldText = std::array<char, 61>;

// Bounded copy of `text` into `dest`, cut at `limit` characters (and at the room there is).
inline void copy_field_text(std::span<char> dest, std::string_view text, std::size_t limit = SIZE_MAX) {
    if (dest.empty()) return;
    const std::size_t n = std::min({text.size(), limit, dest.size() - 1});
    std::copy_n(text.data(), n, dest.data());
    dest[n] = '\0';
}
// The text up to its NUL (or the whole array).
inline std::string_view field_text_view(std::span<const char> text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] != '\0') ++n;
    return {text.data(), n};
}

// Field records. Every record starts with the label and the display text; for text kinds the
// display text is the value itself.
struct TextFieldRecord {  // TextField
    FieldText label{};
    FieldText display{};           // the text
    std::int16_t max_length = 29;  // at most 29
};
struct RealFieldRecord {  // RealField
    FieldText label{};
    FieldText display{};
    double value = 0.0;  // in metres, radians, metres per second
    FieldText format{};  // printf format of the shown value, e.g. "%.4f"
    UnitCategory unit = kUnitNone;
};
struct ChoiceFieldRecord {  // ChoiceField
    FieldText label{};
    FieldText display{};  // the current item
    ChoiceList* list = nullptr;
    std::int16_t index = 0;
};
struct AngleFieldRecord {  // LatitudeField, LongitudeField
    FieldText label{};
    FieldText display{};
    double value = 0.0;  // radians; north and east positive
};
struct IntFieldRecord {  // SignedIntField, UnsignedIntField
    FieldText label{};
    FieldText display{};
    std::int16_t value = 0;
    FieldText format{};  // printf format of the shown value, e.g. "%d"
    UnitCategory unit = kUnitNone;
};
struct LongTextFieldRecord {  // LongTextField
    FieldText label{};
    LongFieldText display{};       // the whole text
    LongFieldText shown{};         // what the form shows of it
    std::int16_t room = 20;        // characters the form has for it
    std::int16_t max_length = 60;  // at most 60
};
struct MinutesFieldRecord {  // ZoneOffsetField, MinutesOfDayField
    FieldText label{};
    FieldText display{};
    std::int16_t value = 0;  // minutes
};
struct ChoiceTextFieldRecord {  // ChoiceTextField
    FieldText label{};
    FieldText display{};         // the text
    ChoiceList* list = nullptr;  // keeps the title its screen gave it
    std::int16_t index = 0;
    std::int16_t max_length = 29;
};

// A value as the editors hand it back and validators see it. Which member counts depends on
// the kind: `text` for text, choice-text and date kinds; `real` for real numbers and angles
// (radians); `integer` for the integer kinds, zone offsets, times of day and choice indexes.
// A choice-text field's choice gives both the index and the item's text.
struct FieldValue {
    std::array<char, 61> text{};
    double real = 0.0;
    std::int32_t integer = 0;
};

// Called with the new value once the editor has accepted and converted it, before the field is
// updated: non-zero accepts, 0 refuses. May be empty.
using Validator = std::function<int(UiContext&, const FieldValue&)>;

using FieldRecordRef =
    std::variant<std::monostate, TextFieldRecord*, RealFieldRecord*, ChoiceFieldRecord*, AngleFieldRecord*,
                 IntFieldRecord*, LongTextFieldRecord*, MinutesFieldRecord*, ChoiceTextFieldRecord*>;

// One row of a form. A form is an array of these with the index of the highlighted one, owned
// by its screen together with the records.
struct FormEntry {
    FieldRecordRef field;
    FieldKind kind = FieldKind::TextField;
    std::int16_t row = 1;       // text row 1-7
    std::int16_t editable = 0;  // 1: the operator may change it
    Validator validator;
};

// Entries whose kind follows from the record, and those whose record serves two kinds. An
// entry whose record does not fit its kind is shown and edited as nothing.
FormEntry form_entry(TextFieldRecord& record, int row, bool editable, Validator validator = {});
FormEntry form_entry(RealFieldRecord& record, int row, bool editable, Validator validator = {});
FormEntry form_entry(ChoiceFieldRecord& record, int row, bool editable, Validator validator = {});
FormEntry form_entry(LongTextFieldRecord& record, int row, bool editable, Validator validator = {});
FormEntry form_entry(ChoiceTextFieldRecord& record, int row, bool editable, Validator validator = {});
FormEntry form_entry(FieldKind kind, AngleFieldRecord& record, int row, bool editable, Validator validator = {});
FormEntry form_entry(FieldKind kind, IntFieldRecord& record, int row, bool editable, Validator validator = {});
FormEntry form_entry(FieldKind kind, MinutesFieldRecord& record, int row, bool editable, Validator validator = {});

// The record an entry points to, if it is of that type (else nullptr).
template <typename Record>
Record* entry_record(const FormEntry& entry) {
    if (auto* p = std::get_if<Record*>(&entry.field)) return *p;
    return nullptr;
}

// Whether the entry points to a record of the layout its kind needs.
bool entry_fits(const FormEntry& entry);

// Kinds that only the editor boxes use: forms skip them.
constexpr bool box_only_kind(FieldKind kind) {
    return kind == FieldKind::SignedLongField || kind == FieldKind::UnsignedLongField ||
           kind == FieldKind::SecondsOfDayField || kind == FieldKind::DateField;
}

}  // namespace quendal
