// Splitting, keyword dispatch and field conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "link_fixture.h"
#include "quendal/receiver/dispatcher.h"
#include "quendal/receiver/parse_area.h"

namespace {

using quendal::SentenceKind;
using K = SentenceKind;

// The machine must stay declared before the receiver: members are constructed in this order, and
// the receiver is given the machine. The line is not opened, as these tests hand sentences
// straight to the dispatcher.
struct Dispatched {
    pc::Machine machine;
    quendal::Receiver rx{machine, 1};
};

// Every route's keyword as written out reaches that route, whatever rows stand before it.
TEST(Dispatch, EachRoutesKeywordFindsItsOwnRow) {
    const auto routes = quendal::sentence_routes();
    for (const quendal::SentenceRoute& r : routes) {
        // A route's keyword may include the first field after a comma. It is split here the way a
        // sentence would be: "DGPS,MODE" gives the keyword DGPS and the first field MODE, and
        // without a comma the field is empty.
        const std::string_view written = r.keyword;
        const std::size_t comma = written.find(',');
        const std::string_view keyword = written.substr(0, comma);
        const std::string_view field0 =
            comma == std::string_view::npos ? std::string_view{} : written.substr(comma + 1);
        // Addresses are compared, so an earlier row with a looser test that catches this keyword
        // fails here even if its contents look alike.
        EXPECT_EQ(quendal::find_route(routes, keyword, field0), &r) << written;
        EXPECT_GT(r.min_fields, 0) << written;
    }
}

TEST(Dispatch, KeywordsChooseTheirHandlers) {
    struct Row {
        const char* line;
        K kind;
        const char* keyword;
    };
    // Rows without a route still return 0 and still record their keyword. Since one receiver runs
    // through the whole table, a kNone row after a matched one also shows that the last kind is
    // reset.
    const Row rows[] = {
        {"$PKVR,ALTI,0,12.5", K::kAlti, "ALTI"},
        {"$pkvr,FIXMOD,3,1,0", K::kFixmod, "FIXMOD"},  // prefix in lower case
        {"$PkVr,COMMNT,0,1,X", K::kCommnt, "COMMNT"},
        {"$PKVR,CHN,1,5,40.0,120.0,1,4,44", K::kChannel, "CHN"},
        {"$PKVR,DGPDAT,1,N", K::kDgpdat, "DGPDAT"},
        {"$PKVR,DGPS,MODE,1,N", K::kDgpsMode, "DGPS"},
        {"$PKVR,DGPS,STATION, 5,ZELN", K::kDgpsStation, "DGPS"},
        {"$PKVR,DGPS,XYZ", K::kNone, "DGPS"},
        {"$PKVR,DGPS", K::kNone, "DGPS"},
        {"$PKVR,F", K::kFixmod, "F"},  // F has no further test
        {"$GPGGA,120000.00,4716.0,N", K::kGga, "GPGGA"},
        {"$GNGGA,003956.00,4552.65403,S", K::kGga, "GNGGA"},  // other receivers' talkers
        {"$GNZDA,003956.00,12,04,2019,00,00", K::kZda, "GNZDA"},
        {"$GPGSA,A,3,20,16,09", K::kNone, "GPGSA"},  // third letter G, but not GGA
        {"$GLGSV,3,1,10,65,53,144", K::kNone, "GLGSV"},
        {"$GPGLL,4404.1295864,N", K::kNone, "GPGLL"},
        {"$GPGST,213121.000,16.1", K::kNone, "GPGST"},
        {"$PKVR,GPSDAT,1,A", K::kGpsdat, "GPSDAT"},
        {"$GPZDA,120000.00,09,10,2000,0,0", K::kZda, "GPZDA"},
        {"$PKVR,IDENT,3,1,CM08,V1", K::kIdent, "IDENT"},
        {"$PKVR,LGP,0.1,0.2,100", K::kPosition, "LGP"},
        {"$PKVR,OPTION,0", K::kOption, "OPTION"},
        {"$PKVR,OUTMES,3,A,1,10", K::kOutmes, "OUTMES"},
        {"$PKVR,PRANGE,1,N", K::kPrange, "PRANGE"},
        {"$PKVR,PREFLL,0,4716.0,N", K::kPrefll, "PREFLL"},
        {"$PKVR,SPA,0.1,0.2,3,4,5", K::kStationPosition, "SPA"},
        {"$PKVR,SVDSEL,0", K::kSvdsel, "SVDSEL"},
        {"$PKVR,SELGEO,0", K::kNone, "SELGEO"},
        {"$PKVR,GEO,WGS84", K::kNone, "GEO"},
        {"$PKVR,TYP,0,1", K::kCoordinateType, "TYP"},
        {"$PKVR,TBX,1", K::kNone, "TBX"},  // T with second letter B
        {"$PKVR,UBS,12.4,1,0,8,0", K::kStatus, "UBS"},
        {"$PKVR,UHF,-95,12.1,2", K::kRadio, "UHF"},
        {"UBS,12.4,1", K::kStatus, "UBS"},  // no '$': the first field is the keyword
        {"$PKVRX,ALTI", K::kNone, "PKVRX"},
        {"$PKVR", K::kNone, ""},
        {"$", K::kNone, ""},
        {"A", K::kNone, "A"},
        {"$PKVR,alti,1", K::kNone, "alti"},  // letters of the keyword are exact
    };
    Dispatched d;
    for (const Row& r : rows) {
        EXPECT_EQ(d.rx.dispatch_sentence(r.line), 0) << r.line;
        EXPECT_EQ(d.rx.last_kind(), r.kind) << r.line;
        EXPECT_EQ(quendal::text_of(d.rx.parse_area().last_keyword), r.keyword) << r.line;
    }
}

TEST(Dispatch, EveryKindHasOneRoute) {
    // The kind's number is used as index, so the values of the kinds must stay below 32.
    int seen[32] = {};
    for (const auto& r : quendal::sentence_routes()) {
        ASSERT_NE(r.handler, nullptr);
        ++seen[static_cast<int>(r.kind)];
    }
    // The loop ends at kRadio, so a kind numbered after it is not checked until this limit is
    // moved.
    for (int k = 1; k <= static_cast<int>(K::kRadio); ++k) EXPECT_EQ(seen[k], 1) << k;
}

TEST(Dispatch, FieldsAfterTheKeyword) {
    Dispatched d;
    std::string line = "$PKVR,TEST";
    // Twenty fields are more than the parse area's fifteen. The first fifteen must arrive intact
    // and the rest must not disturb them.
    for (int i = 0; i < 20; ++i) line += "," + std::to_string(i);
    d.rx.dispatch_sentence(line);
    // The reference is taken once; later dispatches refill the same area, so `a` shows whichever
    // sentence came last.
    const auto& a = d.rx.parse_area();
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(a.field_present[i], 1);
        EXPECT_EQ(quendal::field_view(a, i), std::to_string(i));
    }

    // An empty field is marked absent but keeps its place, so "c" stays at index 2 and does not
    // move up to 1.
    d.rx.dispatch_sentence("$GPGGA,a,,c*78");
    EXPECT_EQ(quendal::field_view(a, 0), "a");
    EXPECT_EQ(a.field_present[1], 0);
    EXPECT_EQ(quendal::field_view(a, 2), "c");  // without the checksum
    EXPECT_EQ(a.field_present[3], 0);

    d.rx.dispatch_sentence("$PKVR,ALTI,0,12.5\r\n");
    EXPECT_EQ(quendal::field_view(a, 1), "12.5");
    EXPECT_EQ(a.field_present[2], 0);
    EXPECT_EQ(d.rx.last_kind(), K::kAlti);
}

TEST(Dispatch, ParseAreaIsClearedEachTime) {
    Dispatched d;
    // The first sentence fills fields 0 to 3 and the second only field 0. If the area were not
    // cleared, the second would appear to carry the 2, 3 and 4 of the first.
    d.rx.dispatch_sentence("$PKVR,ALTI,1,2,3,4");
    d.rx.dispatch_sentence("$PKVR,FIXMOD,9");
    const auto& a = d.rx.parse_area();
    EXPECT_EQ(quendal::field_view(a, 0), "9");
    for (int i = 1; i < 15; ++i) EXPECT_EQ(a.field_present[i], 0) << i;
}

// Handlers that report a code, to see which codes the dispatcher passes on.
std::int16_t returns_100(quendal::Receiver&) { return 100; }

TEST(Dispatch, PassesTheResultOfZdaIdentAndOptionOnly) {
    std::vector<quendal::SentenceRoute> routes(quendal::sentence_routes().begin(), quendal::sentence_routes().end());
    // With every handler returning 100, a 0 below can come only from the dispatcher holding the
    // code back, or from a sentence such as GEO that has no route.
    for (auto& r : routes) r.handler = returns_100;
    Dispatched d;
    d.rx.set_routes(routes);
    struct Row {
        const char* line;
        std::int16_t code;
    };
    const Row rows[] = {{"$GPZDA,1", 100},  {"$PKVR,IDENT,1,1", 100}, {"$PKVR,OPTION,0", 100}, {"$PKVR,ALTI,1", 0},
                        {"$PKVR,UBS,1", 0}, {"$PKVR,OUTMES,1", 0},    {"$PKVR,GEO,1", 0}};
    for (const Row& r : rows) EXPECT_EQ(d.rx.dispatch_sentence(r.line), r.code) << r.line;
}

// ---- Field conversion ----

quendal::ParseArea area_with(const char* text) {
    // Value initialization zeroes the area, so every field other than 0 is absent. An empty text
    // also leaves field 0 absent, as an empty field in a sentence does.
    quendal::ParseArea a{};
    quendal::copy_text(a.field_text[0], text);
    a.field_present[0] = text[0] != '\0' ? 1 : 0;
    return a;
}

TEST(FieldGet, Integers) {
    struct Row {
        const char* text;
        bool converts;
        int value;
    };
    // Leading digits are enough, so "12abc" gives 12. A number too large for the target is
    // refused, not clipped: 70000 leaves the 16-bit variable alone.
    const Row rows[] = {{"12", true, 12},
                        {"-5", true, -5},
                        {" 7", true, 7},
                        {"+3", true, 3},
                        // clang-format off
                        {"12abc", true, 12},  {"32767", true, 32767}, {"-32768", true, -32768},
                        {"abc", false, 0},    {"-", false, 0},    {"70000", false, 0}, {"", false, 0},
                        // clang-format on
                        {"99999999999999999999", false, 0}};
    for (const Row& r : rows) {
        // No row converts to 4321, so finding it afterwards proves that a failed conversion leaves
        // the target untouched. Callers can therefore set a default before the call.
        std::int16_t v = 4321;
        quendal::field_get(area_with(r.text), 0, v);
        EXPECT_EQ(v, r.converts ? r.value : 4321) << '"' << r.text << '"';
    }
    std::uint16_t u = 7;
    // For an unsigned target -1 wraps to 65535, while 65536 is refused. Had 65536 wrapped too, the
    // second check would find 0.
    quendal::field_get(area_with("-1"), 0, u);
    EXPECT_EQ(u, 65535);
    quendal::field_get(area_with("65536"), 0, u);
    EXPECT_EQ(u, 65535);
    std::int32_t l = 1;
    quendal::field_get(area_with("100000"), 0, l);
    EXPECT_EQ(l, 100000);
    quendal::field_get(area_with("3000000000"), 0, l);
    EXPECT_EQ(l, 100000);
}

TEST(FieldGet, Reals) {
    struct Row {
        const char* text;
        bool converts;
        double value;
    };
    // Only decimal notation is read: "0x10" stops after the 0 and gives 0.0. Infinities, nan and
    // the overflowing 1e999 count as no number.
    const Row rows[] = {{"1.5e3", true, 1500.0},
                        {".5", true, 0.5},
                        {"-2.25", true, -2.25},
                        // clang-format off
                        {"12.5V", true, 12.5},   {"0x10", true, 0.0},    {"nan", false, 0},
                        {"inf", false, 0},       {"-infinity", false, 0}, {"1e999", false, 0},
                        {"x1", false, 0},        {".", false, 0}};
    // clang-format on
    for (const Row& r : rows) {
        double v = 9.75;
        quendal::field_get(area_with(r.text), 0, v);
        EXPECT_EQ(v, r.converts ? r.value : 9.75) << r.text;
    }
    float f = 1.0f;
    quendal::field_get(area_with("3.25"), 0, f);
    EXPECT_EQ(f, 3.25f);
    // 1e40 fits a double but not a float. The range is that of the target, so f keeps 3.25 and
    // does not become infinite.
    quendal::field_get(area_with("1e40"), 0, f);
    EXPECT_EQ(f, 3.25f);
}

TEST(FieldGet, CharactersAndTexts) {
    char c = 'N';
    quendal::field_get(area_with("Abc"), 0, c);
    EXPECT_EQ(c, 'A');
    quendal::field_get(area_with(""), 0, c);
    EXPECT_EQ(c, 'A');
    // Four places hold three characters and the closing zero, so "HELLO" is cut to "HEL". The
    // empty field after it leaves that text standing.
    std::array<char, 4> text{'o', 'l', 'd', '\0'};
    quendal::field_get(area_with("HELLO"), 0, std::span<char>(text));
    EXPECT_STREQ(text.data(), "HEL");
    quendal::field_get(area_with(""), 0, std::span<char>(text));
    EXPECT_STREQ(text.data(), "HEL");
    // Out-of-range indices are absent fields.
    std::int16_t v = 3;
    // Valid indices run from 0 to 14, so 15 and -1 are the nearest ones outside on either side.
    quendal::field_get(area_with("5"), 15, v);
    quendal::field_get(area_with("5"), -1, v);
    EXPECT_EQ(v, 3);
}

TEST(FieldSplitter, CommasStarsAndLineEnds) {
    struct Row {
        const char* line;
        std::vector<std::string> fields;
    };
    // There is one field more than there are commas outside the checksum: an empty line gives one
    // empty field and a single comma gives two.
    const Row rows[] = {
        {"a,b,c", {"a", "b", "c"}}, {"", {""}}, {",", {"", ""}}, {"a,,b", {"a", "", "b"}}, {"a,b*7F", {"a", "b"}},
        {"a*7F,z", {"a", "z"}},  // a comma after the checksum starts a field again
        {"a,b\r\n", {"a", "b"}},
    };
    for (const Row& r : rows) {
        quendal::FieldSplitter s(r.line);
        std::array<char, 152> f{};
        std::vector<std::string> got;
        while (s.next_field(f) == 1) got.emplace_back(f.data());
        EXPECT_EQ(got, r.fields) << r.line;
        // The call that finds no further field also empties the buffer, so the last field is not
        // left in it.
        EXPECT_EQ(f[0], '\0');
    }
}

}  // namespace
