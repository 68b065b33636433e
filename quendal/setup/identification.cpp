// Identification items, options and the model tables.
#include "quendal/setup/identification.h"

#include <cstring>
#include <string_view>

#include "quendal/receiver/commands.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/receiver/receiver.h"

namespace quendal {

namespace {

// Each of the 12 combinations of radio type 0 to 2, CM08 or CM00, and option 1 appears once, so
// row order does not matter. A further radio type needs four rows, or find_model_row returns
// nullptr for it.
constexpr ModelRow kModels[] = {
    {1, true, false, "MELDRAK", "4102 W"},   {1, true, true, "ORVANTIS", "2102 W"},
    {1, false, false, "MELDRAK", "4101 W"},  {1, false, true, "ORVANTIS", "2101 W"},
    {0, true, true, "ORVANTIS", "2102 PX"},  {0, true, false, "MELDRAK", "4102 PX"},
    {0, false, true, "ORVANTIS", "2101 PY"}, {0, false, false, "MELDRAK", "4101 PX"},
    {2, true, false, "MELDRAK", "4102 PZ"},  {2, true, true, "ORVANTIS", "2102 PZ"},
    {2, false, false, "MELDRAK", "4101 PZ"}, {2, false, true, "ORVANTIS", "2101 PZ"},
};

// The stored patterns; of "UCxx", "TDxx" only 2 characters are compared, of the value
// patterns 4, and "CM00", "CM08" whole.
constexpr std::string_view kCm00 = "CM00";
constexpr std::string_view kCm08 = "CM08";
constexpr std::string_view kUc = std::string_view("UCxx").substr(0, 2);
constexpr std::string_view kTd = std::string_view("TDxx").substr(0, 2);
constexpr std::string_view kEuhf = std::string_view("EUHFxxxxxx").substr(0, 4);
constexpr std::string_view kRuhf = std::string_view("RUHFxxxxxx").substr(0, 4);

constexpr const char* kUnknown = "----";

void set_text(std::span<char> dest, std::string_view text) { copy_text(dest, text); }

}  // namespace

const ModelRow* find_model_row(const ReceiverState& s) {
    const bool option1 = s.option_present[1] != 0;
    // CM08 is looked at before CM00.
    for (const bool cm08 : {true, false}) {
        // With both flags set the CM08 rows decide and the CM00 rows are not tried: radio type 1
        // without option 1 gives "4102 W", not "4101 W".
        if ((cm08 ? s.has_cm08 : s.has_cm00) == 0) continue;
        for (const ModelRow& row : kModels)
            if (row.radio_type == s.radio_type && row.cm08 == cm08 && row.option1 == option1) return &row;
        return nullptr;
    }
    return nullptr;
}

void apply_ident_tests(ReceiverState& s) {
    // Holding the count to 0 to 12 keeps the index within 0 to 11 whatever the state contains.
    const int count = s.ident_count < 0 ? 0 : (s.ident_count > 12 ? 12 : s.ident_count);
    for (int i = 0; i < count; ++i) {
        const IdentEntry& e = s.ident_entries[static_cast<std::size_t>(i)];
        const std::string_view name = text_of(e.name);
        const std::string_view value = text_of(e.value);
        if (name == kCm00) s.has_cm00 = 1;
        if (name == kCm08) s.has_cm08 = 1;
        if (name.starts_with(kUc)) s.has_uc = 1;
        // Name and value must match in the same item; a TD name in one entry and an EUHF value in
        // another set nothing.
        if (name.starts_with(kTd) && value.starts_with(kEuhf)) s.has_euhf = 1;
        if (name.starts_with(kTd) && value.starts_with(kRuhf)) s.has_ruhf = 1;
    }
}

std::int16_t radio_type_of(const ReceiverState& s) {
    // EUHF wins when both flags are set.
    if (s.has_euhf) return 0;
    if (s.has_ruhf) return 1;
    return 2;
}

std::int16_t identify_receiver(Receiver& rx) {
    const std::int16_t code = rx.exchange_multi(cmd::kIdent);
    if (code != 0) return code;
    return evaluate_identification(rx.state());
}

std::int16_t evaluate_identification(ReceiverState& s) {
    // The flags come first, as the checks and radio_type_of read them. The type is stored even
    // when it is then refused: with neither radio flag it becomes 2 and the result is 201.
    apply_ident_tests(s);
    if ((s.has_cm00 == 0 && s.has_cm08 == 0) || s.has_uc == 0) return kIdentNotAcceptable;
    s.radio_type = radio_type_of(s);
    return radio_type_accepted(s.radio_type) ? 0 : kIdentNotAcceptable;
}

std::int16_t read_options(Receiver& rx) {
    ReceiverState& s = rx.state();
    // The placeholders go in before the exchange, so a failure leaves "----" and not the texts of
    // an earlier read.
    set_text(s.model_family, kUnknown);
    set_text(s.model_label, kUnknown);
    std::int16_t code = rx.exchange_multi(cmd::kOption);
    if (code == 0 && s.option_present[8] == 0 && has_receiving_radio(s)) code = kOptionMissing;
    if (code != 0) return code;
    // The row depends on option 1 and on radio_type, so this follows the option exchange and needs
    // the identification to have run before.
    choose_model_texts(s);
    return 0;
}

void choose_model_texts(ReceiverState& s) {
    const ModelRow* row = find_model_row(s);
    set_text(s.model_family, row ? row->family : kUnknown);
    set_text(s.model_label, row ? row->label : kUnknown);
}

}  // namespace quendal
