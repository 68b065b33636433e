// DOS wildcard rules as a table.
#include <gtest/gtest.h>

#include "pc/dos.h"

namespace {

struct Case {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(DosWildcard, Table) {
    const Case cases[] = {
        {"*.*", "FILE.TXT", true},
        {"*.*", "README", true},  // no extension
        {"*.*", "a.b", true},
        {"*.DAT", "POS.DAT", true},
        {"*.DAT", "pos.dat", true},  // case ignored
        {"*.DAT", "POS.DA", false},
        {"*.DAT", "POS.DATA", false},
        {"*.DAT", "DAT", false},
        {"A?C.TXT", "ABC.TXT", true},
        {"A?C.TXT", "abc.txt", true},
        {"A?C.TXT", "AC.TXT", false},
        {"A?C.TXT", "ABBC.TXT", false},
        {"AB?.TXT", "AB.TXT", true},  // '?' also matches the end of a side
        {"*.???", "README", true},
        {"*.??", "A.TXT", false},
        {"README", "readme", true},  // names without extension
        {"README", "README.TXT", false},
        {"*", "README", true},
        {"*", "README.TXT", false},  // '*' alone: names without extension
        {"*.", "README", true},
        {"*.", "A.B", false},
        {"*A.TXT", "B.TXT", true},  // '*' ends its side
        {"F*X.*", "FOO.C", true},
        {"?", "", true},
        {"*.TXT", "archive.tar.txt", true},  // the last dot splits a host name
        {"VIDAV.LAN", "vidav.lan", true},
        {"VIDAV.LAN", "vidav.lant", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

}  // namespace
