// Building form entries.
#include "quendal/ui/field_kinds.h"

#include <utility>

namespace quendal {

namespace {

// Common builder behind the form_entry overloads. The row is narrowed to 16 bits, and the flag is
// stored as exactly 1 or 0 because form_key compares it with 1. The entry keeps just a pointer to
// the record, so the record must outlive the entry and must not move while the entry is in use.
FormEntry make(FieldRecordRef field, FieldKind kind, int row, bool editable, Validator validator) {
    FormEntry entry;
    entry.field = field;
    entry.kind = kind;
    entry.row = static_cast<std::int16_t>(row);
    entry.editable = editable ? 1 : 0;
    entry.validator = std::move(validator);
    return entry;
}

}  // namespace

// The record type settles the kind here, so pointer and kind cannot disagree; the overloads that
// take a kind have to check it.
FormEntry form_entry(TextFieldRecord& record, int row, bool editable, Validator validator) {
    return make(&record, FieldKind::TextField, row, editable, std::move(validator));
}
FormEntry form_entry(RealFieldRecord& record, int row, bool editable, Validator validator) {
    return make(&record, FieldKind::RealField, row, editable, std::move(validator));
}
FormEntry form_entry(ChoiceFieldRecord& record, int row, bool editable, Validator validator) {
    return make(&record, FieldKind::ChoiceField, row, editable, std::move(validator));
}
FormEntry form_entry(LongTextFieldRecord& record, int row, bool editable, Validator validator) {
    return make(&record, FieldKind::LongTextField, row, editable, std::move(validator));
}
FormEntry form_entry(ChoiceTextFieldRecord& record, int row, bool editable, Validator validator) {
    return make(&record, FieldKind::ChoiceTextField, row, editable, std::move(validator));
}
FormEntry form_entry(FieldKind kind, AngleFieldRecord& record, int row, bool editable, Validator validator) {
    // A kind that does not belong to the record leaves the reference empty instead of failing. For
    // example TextField with an angle record gives an entry holding std::monostate, for which
    // entry_fits returns false, so display_field draws nothing for it.
    const bool fits = kind == FieldKind::LatitudeField || kind == FieldKind::LongitudeField;
    return make(fits ? FieldRecordRef{&record} : FieldRecordRef{}, kind, row, editable, std::move(validator));
}
FormEntry form_entry(FieldKind kind, IntFieldRecord& record, int row, bool editable, Validator validator) {
    // The same record serves both integer kinds; the kind is kept in the entry because starts_edit
    // lets a sign begin just the signed one.
    const bool fits = kind == FieldKind::SignedIntField || kind == FieldKind::UnsignedIntField;
    return make(fits ? FieldRecordRef{&record} : FieldRecordRef{}, kind, row, editable, std::move(validator));
}
FormEntry form_entry(FieldKind kind, MinutesFieldRecord& record, int row, bool editable, Validator validator) {
    const bool fits = kind == FieldKind::ZoneOffsetField || kind == FieldKind::MinutesOfDayField;
    return make(fits ? FieldRecordRef{&record} : FieldRecordRef{}, kind, row, editable, std::move(validator));
}

// Compares the kind with the pointer type really held in the variant. An empty reference, a null
// pointer and a pointer to another record type all give false, and so do the box-only kinds
// through the default. Code that dereferences a record without its own null check relies on this
// having returned true.
bool entry_fits(const FormEntry& entry) {
    switch (entry.kind) {
    case FieldKind::TextField: return entry_record<TextFieldRecord>(entry) != nullptr;
    case FieldKind::RealField: return entry_record<RealFieldRecord>(entry) != nullptr;
    case FieldKind::ChoiceField: return entry_record<ChoiceFieldRecord>(entry) != nullptr;
    case FieldKind::LatitudeField:
    case FieldKind::LongitudeField: return entry_record<AngleFieldRecord>(entry) != nullptr;
    case FieldKind::SignedIntField:
    case FieldKind::UnsignedIntField: return entry_record<IntFieldRecord>(entry) != nullptr;
    case FieldKind::LongTextField: return entry_record<LongTextFieldRecord>(entry) != nullptr;
    case FieldKind::ZoneOffsetField:
    case FieldKind::MinutesOfDayField: return entry_record<MinutesFieldRecord>(entry) != nullptr;
    case FieldKind::ChoiceTextField: return entry_record<ChoiceTextFieldRecord>(entry) != nullptr;
    default: return false;
    }
}

}  // namespace quendal
