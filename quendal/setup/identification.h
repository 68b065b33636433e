// Which receiver is on the cable: the identification items and the option list, the flags
// they set, the radio type and the family and model texts the screens show.
#pragma once
#include <cstdint>
#include <span>

namespace quendal {

class Receiver;
struct ReceiverState;

// Codes of the identification (besides those of the link).
constexpr std::int16_t kCommentDiffers = 200;
constexpr std::int16_t kIdentNotAcceptable = 201;
constexpr std::int16_t kOptionMissing = 202;

// One row of the model tables: for a radio type, which identification item and whether
// option 1 is present, the texts shown.
struct ModelRow {
    std::int16_t radio_type;
    bool cm08;     // the row of a receiver with CM08 (else CM00)
    bool option1;  // option 1 present
    const char* family;
    const char* label;
};

// The row for the state's flags and option 1, or nullptr (neither CM00 nor CM08).
const ModelRow* find_model_row(const ReceiverState& state);

// Radio types accepted by the start-up sequence.
constexpr bool radio_type_accepted(std::int16_t radio_type) { return radio_type == 1; }

// Sets the identification flags from the items in the state (flags are only ever set).
void apply_ident_tests(ReceiverState& state);
// 0 EUHF radio, 1 RUHF radio, 2 neither.
std::int16_t radio_type_of(const ReceiverState& state);

// The tests on the items already in the state: flags, then radio_type when the items are
// acceptable. 0 or 201.
std::int16_t evaluate_identification(ReceiverState& state);
// The family and model texts from the flags and option 1 ("----" when no row applies).
void choose_model_texts(ReceiverState& state);

// IDENT exchange and tests; sets the flags and radio_type. 0, 201 or a link code.
std::int16_t identify_receiver(Receiver& rx);
// OPTION exchange; sets model_family and model_label. 0, 202 or a link code.
std::int16_t read_options(Receiver& rx);

}  // namespace quendal
