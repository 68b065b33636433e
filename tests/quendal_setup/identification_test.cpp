// Identification items, the radio type and the model tables, on a receiver state set directly.
#include "quendal/setup/identification.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quendal/receiver/parse_area.h"
#include "quendal/receiver/receiver_state.h"

namespace {

using quendal::ReceiverState;

// Entries are filled from index 0 and ident_count ends as the number of items. A case must list no
// more items than ident_entries holds.
ReceiverState with_items(const std::vector<std::pair<std::string, std::string>>& items) {
    ReceiverState s;
    for (const auto& [name, value] : items) {
        auto& e = s.ident_entries[static_cast<std::size_t>(s.ident_count++)];
        quendal::copy_text(e.name, name);
        quendal::copy_text(e.value, value);
    }
    return s;
}

TEST(Identification, ItemsGiveFlagsRadioTypeAndCode) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> items;
        // 0 accepts the receiver and 201 refuses it. Acceptance takes a CM00 or CM08 item, a UC
        // item and radio type 1 together.
        std::int16_t code;
        std::int16_t radio_type;  // when the code is 0
    };
    const Case cases[] = {
        {"CM08, UC, RUHF radio", {{"CM08", "V3"}, {"UC01", "V1"}, {"TD01", "RUHF-470"}}, 0, 1},
        {"CM00, UC, RUHF radio", {{"MOD", "4101"}, {"CM00", "V3"}, {"UC", ""}, {"TDxx", "RUHF"}}, 0, 1},
        {"three letters of CM00 are not CM00", {{"CM0", "V3"}, {"UC01", "V1"}, {"TD01", "RUHF"}}, 201, 0},
        {"no UC item", {{"CM08", "V3"}, {"TD01", "RUHF-470"}}, 201, 0},
        {"EUHF radio: type 0", {{"CM08", "V3"}, {"UC01", "V1"}, {"TD01", "EUHF-470"}}, 201, 0},
        {"EUHF wins over RUHF", {{"CM08", "V3"}, {"UC01", "V1"}, {"TD01", "RUHF"}, {"TD02", "EUHF"}}, 201, 0},
        {"no radio: type 2", {{"CM08", "V3"}, {"UC01", "V1"}}, 201, 0},
        {"RUHF needs a TD item", {{"CM08", "V3"}, {"UC01", "V1"}, {"XD01", "RUHF"}}, 201, 0},
        {"letter case counts", {{"cm08", "V3"}, {"UC01", "V1"}, {"TD01", "RUHF"}}, 201, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReceiverState s = with_items(c.items);
        EXPECT_EQ(quendal::evaluate_identification(s), c.code);
        // For a refused case the last column is not compared: "no radio: type 2" carries a 0 there
        // that says nothing about the type.
        if (c.code == 0) {
            EXPECT_EQ(s.radio_type, c.radio_type);
        }
    }
    // The loop skips the type of refused cases, so this one is looked at by itself: the call
    // returns 201 and still writes the type.
    ReceiverState euhf = with_items({{"CM08", "V3"}, {"UC01", "V1"}, {"TD01", "EUHF"}});
    quendal::evaluate_identification(euhf);
    EXPECT_EQ(euhf.radio_type, 0) << "the type is set, and refused";
}

TEST(Identification, FlagsAreOnlyEverSet) {
    ReceiverState s = with_items({{"CM08", "V3"}, {"UC01", "V1"}, {"TD01", "RUHF"}});
    ASSERT_EQ(quendal::evaluate_identification(s), 0);
    s = ReceiverState{s};
    // With no items to read, a result of 0 can come only from kept findings: a lost CM08, UC or
    // RUHF would each give 201, as the cases of the test before show.
    s.ident_count = 0;  // a second reply without items keeps what the first found
    EXPECT_EQ(quendal::evaluate_identification(s), 0);
    EXPECT_EQ(s.has_cm08, 1);
}

TEST(Identification, ModelTexts) {
    struct Case {
        bool cm00, cm08, option1;
        std::int16_t type;
        const char* family;
        const char* label;
    };
    // Option 1 chooses the family and the first two digits (21 with it, 41 without). CM08 makes
    // the number end in 2, CM00 in 1. Type 1 gives W, while the other endings depend on the type
    // and, for type 0, on the CM item as well: PX with CM08, PY with CM00. With neither CM item
    // both texts are dashes, even when option 1 is there.
    const Case cases[] = {
        {false, true, false, 1, "MELDRAK", "4102 W"},  {false, true, true, 1, "ORVANTIS", "2102 W"},
        {true, false, false, 1, "MELDRAK", "4101 W"},  {true, false, true, 1, "ORVANTIS", "2101 W"},
        {true, true, true, 1, "ORVANTIS", "2102 W"},  // CM08 wins
        {false, false, true, 1, "----", "----"},       {false, true, true, 0, "ORVANTIS", "2102 PX"},
        {true, false, true, 0, "ORVANTIS", "2101 PY"}, {true, false, false, 2, "MELDRAK", "4101 PZ"},
    };
    for (const Case& c : cases) {
        ReceiverState s;
        s.has_cm00 = c.cm00;
        s.has_cm08 = c.cm08;
        s.option_present[1] = c.option1;
        s.radio_type = c.type;
        // The texts are chosen for types 0 and 2 as well, though evaluate_identification refuses
        // both, so the two functions do not depend on each other's verdict.
        quendal::choose_model_texts(s);
        EXPECT_EQ(quendal::text_of(s.model_family), c.family) << c.label;
        EXPECT_EQ(quendal::text_of(s.model_label), c.label);
    }
}

}  // namespace
