// DOS names: the 8.3 check both ends of the link share, and ASCII-only letter case.
#include "pc/dos_names.h"

#include <gtest/gtest.h>

namespace {

TEST(DosNames, EightThreeNames) {
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"A", true},       {"README.TXT", true}, {"12345678.123", true}, {"x_y-z.d~t", true}, {"", false},
        {".", false},      {"..", false},        {".TXT", false},        {"A.", false},       {"123456789", false},
        {"A.1234", false}, {"A.B.C", false},     {"A B", false},         {"A*", false},       {"C:A", false},
        {"D\\A", false},   {"A+B", false},       {"\x7F", false},        {"\xC4.TXT", false},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::is_83_name(c.name), c.ok) << '"' << c.name << '"';
}

TEST(DosNames, CaseFoldsAsciiLettersOnly) {
    EXPECT_EQ(pc::ascii_upper("ab-z.txt"), "AB-Z.TXT");
    EXPECT_EQ(pc::ascii_upper("\xe4"), "\xe4");  // a byte above ASCII stays as it is
    EXPECT_TRUE(pc::equal_ignoring_case("/Baud", "/BAUD"));
    EXPECT_FALSE(pc::equal_ignoring_case("/BAUD", "/BAUDS"));
    EXPECT_FALSE(pc::equal_ignoring_case("\xe4", "\xc4"));
}

}  // namespace
