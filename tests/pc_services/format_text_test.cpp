// Formatting into strings: the whole text however long, and a bounded field that says it cut.
#include "pc/format_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatText, BoundedFieldCutsAndSaysSo) {
    struct Case {
        std::size_t limit;
        const char* expect;
        bool cut;
    };
    const Case cases[] = {
        {0, "", true}, {3, "Sat", true}, {6, "Sat 12", false}, {7, "Sat 12", false}, {100, "Sat 12", false},
    };
    for (const Case& c : cases) {
        const pc::FormattedText out = pc::format_bounded(c.limit, "%s %d", "Sat", 12);
        EXPECT_EQ(out.text, c.expect) << c.limit;
        EXPECT_EQ(out.cut, c.cut) << c.limit;
    }
}

TEST(FormatText, WholeTextHasNoLengthLimit) {
    const std::string long_text(5000, 'x');
    EXPECT_EQ(pc::format_text("<%s>", long_text.c_str()), "<" + long_text + ">");
    EXPECT_EQ(pc::format_text("%s", ""), "");
}

}  // namespace
