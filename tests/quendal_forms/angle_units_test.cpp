// Angle texts, angle reading and unit conversions: tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quendal/ui/angle_text.h"
#include "quendal/ui/units.h"

namespace {

using quendal::FieldKind;

constexpr double kPi = 3.14159265358979323846;

// Expected values come from this helper in degrees, minutes and seconds, always positive. Dividing
// by 60.0 keeps the minutes from being cut by integer division.
double radians(int degrees, int minutes, double seconds) {
    return (degrees + minutes / 60.0 + seconds / 3600.0) * 0.017453292519943278;
}

struct AngleCase {
    double radians;
    FieldKind kind;
    // Padding fills the degrees with zeros to two digits for a latitude and three for a longitude:
    // 0.1 radians, 5.73 degrees, gives 5 unpadded, then 05 and 005.
    bool padded;
    // The degree sign is the code 0xF8, and the literals break right after it because a hex escape
    // swallows all hex digits that follow: written in one piece, the 50 would become part of the
    // escape.
    const char* text;
};

TEST(AngleText, Table) {
    // 0.8 radians are 45.836624 degrees; the fraction makes 50.19742 minutes, and the fraction of
    // that 11.8450 seconds. Seconds are rounded to four decimals, so 59.99996 becomes 60.0000 and
    // has to carry, while 59.99994 stays at 59.9999.
    const AngleCase cases[] = {
        {0.8, FieldKind::LatitudeField, false,
         "45\xF8"
         "50'11.8450\"N"},
        {-0.8, FieldKind::LatitudeField, false,
         "45\xF8"
         "50'11.8450\"S"},
        {0.8, FieldKind::LatitudeField, true,
         "45\xF8"
         "50'11.8450\"N"},
        {0.1, FieldKind::LatitudeField, false,
         "5\xF8"
         "43'46.4806\"N"},
        {0.1, FieldKind::LatitudeField, true,
         "05\xF8"
         "43'46.4806\"N"},
        {0.1, FieldKind::LongitudeField, true,
         "005\xF8"
         "43'46.4806\"E"},
        {-2.0, FieldKind::LongitudeField, true,
         "114\xF8"
         "35'29.6125\"W"},
        {-2.0, FieldKind::LongitudeField, false,
         "114\xF8"
         "35'29.6125\"W"},
        // Zero is north and east.
        {0.0, FieldKind::LatitudeField, false,
         "0\xF8"
         "00'00.0000\"N"},
        {0.0, FieldKind::LongitudeField, true,
         "000\xF8"
         "00'00.0000\"E"},
        // 59.9999999 seconds carry into the next minute...
        {radians(10, 20, 59.9999999), FieldKind::LatitudeField, false,
         "10\xF8"
         "21'00.0000\"N"},
        // ...but 60 minutes are not carried into the degrees.
        {radians(10, 59, 59.9999999), FieldKind::LatitudeField, false,
         "10\xF8"
         "60'00.0000\"N"},
        // Seconds that would print as 60.0000 carry too.
        {radians(10, 20, 59.99996), FieldKind::LatitudeField, true,
         "10\xF8"
         "21'00.0000\"N"},
        {radians(10, 20, 59.99994), FieldKind::LatitudeField, true,
         "10\xF8"
         "20'59.9999\"N"},
    };
    for (const auto& c : cases) {
        // The returned buffer is a temporary, so its text is copied into a std::string within the
        // same expression.
        EXPECT_EQ(std::string(quendal::angle_text(c.radians, c.kind, c.padded).data()), c.text)
            << c.radians << " padded " << c.padded;
    }
}

// A latitude is 15 characters: two for the degrees, the sign, two for the minutes, the mark, seven
// for the seconds, the quote and the letter. A longitude has one more digit of degrees. The values
// include the largest angles, 90 and 180 degrees.
TEST(AngleText, PaddedTextsHaveTheTemplateLengths) {
    for (double r : {0.0, 0.3, -1.5, 1.5707963267948966})
        EXPECT_EQ(std::string(quendal::angle_text(r, FieldKind::LatitudeField, true).data()).size(), 15u) << r;
    for (double r : {0.0, 0.3, -3.0, 3.141592653589793})
        EXPECT_EQ(std::string(quendal::angle_text(r, FieldKind::LongitudeField, true).data()).size(), 16u) << r;
}

// Huge values, infinity and NaN have no sensible degrees, so what matters is that the text still
// ends and stays short.
TEST(AngleText, AbsurdValuesStayBounded) {
    for (double r : {1e300, -1e300, std::nan(""), double{INFINITY}})
        EXPECT_LT(std::string(quendal::angle_text(r, FieldKind::LongitudeField, true).data()).size(), 30u);
}

struct ParseCase {
    FieldKind kind;
    const char* text;
    // 0 means that the text was accepted and 1 that the angle is out of range.
    int result;
    double radians;
};

// The limit applies to the whole angle, not to the degrees: exactly 90 passes, but 90 degrees and
// 0.0001 seconds is refused. Minutes above 59 simply add up, so 10 degrees 75 minutes reads as 11
// degrees 15 minutes.
TEST(ParseAngle, Table) {
    const ParseCase cases[] = {
        {FieldKind::LatitudeField,
         "45\xF8"
         "50'11.8450\"N",
         0, 0.8},
        {FieldKind::LatitudeField,
         "45\xF8"
         "50'11.8450\"S",
         0, -0.8},
        {FieldKind::LatitudeField,
         "45\xF8"
         "50'11.8450\"s",
         0, -0.8},
        {FieldKind::LatitudeField,
         "90\xF8"
         "00'00.0000\"N",
         0, kPi / 2},
        {FieldKind::LatitudeField,
         "90\xF8"
         "00'00.0001\"N",
         1, 0.0},
        {FieldKind::LatitudeField,
         "91\xF8"
         "00'00.0000\"S",
         1, 0.0},
        {FieldKind::LongitudeField,
         "180\xF8"
         "00'00.0000\"W",
         0, -kPi},
        {FieldKind::LongitudeField,
         "181\xF8"
         "00'00.0000\"E",
         1, 0.0},
        {FieldKind::LongitudeField,
         "114\xF8"
         "35'29.6125\"w",
         0, -2.0},
        // A west letter means nothing to a latitude, a south letter nothing to a longitude.
        {FieldKind::LatitudeField,
         "10\xF8"
         "00'00.0000\"W",
         0, radians(10, 0, 0)},
        {FieldKind::LongitudeField,
         "10\xF8"
         "00'00.0000\"S",
         0, radians(10, 0, 0)},
        // Minutes and seconds are not checked on their own; missing fields read as 0 and N.
        {FieldKind::LatitudeField,
         "10\xF8"
         "75'00.0000\"N",
         0, radians(11, 15, 0)},
        {FieldKind::LatitudeField, "12", 0, radians(12, 0, 0)},
        {FieldKind::LatitudeField, "", 0, 0.0},
    };
    for (const auto& c : cases) {
        // The 99.0 must be overwritten in refused cases as well, since their rows expect 0.0.
        double value = 99.0;
        EXPECT_EQ(quendal::parse_angle(c.kind, c.text, value), c.result) << c.text;
        EXPECT_NEAR(value, c.radians, 1e-9) << c.text;
    }
}

TEST(ParseAngle, ReadsBackWhatAngleTextWrote) {
    // All the values lie within 90 degrees either way, so the same list suits both kinds of field.
    for (double r : {0.8, -0.8, 0.0001, -1.2345678, 1.5707963})
        for (FieldKind kind : {FieldKind::LatitudeField, FieldKind::LongitudeField}) {
            double value = 0.0;
            // The temporary buffer from angle_text lives until the end of this full expression,
            // long enough for parse_angle to read it.
            ASSERT_EQ(quendal::parse_angle(kind, quendal::angle_text(r, kind, true).data(), value), 0);
            EXPECT_NEAR(value, r, 1e-9);  // four decimals of seconds: about 2e-10 rad
        }
}

// Without a selection argument the first unit of each category applies. Category 9 does not exist
// and gets the neutral answer, factor 1 and an empty text, so a number passes through unchanged.
TEST(Units, TablesAndTexts) {
    struct Case {
        quendal::UnitCategory category;
        double factor;
        const char* text;
    };
    const Case cases[] = {
        {quendal::kUnitNone, 1.0, ""},
        {quendal::kUnitMegahertz, 1.0, "MHz"},
        {quendal::kUnitDistance, 1.0, "m"},
        {quendal::kUnitAngle, 57.29577951308238, "deg"},
        {quendal::kUnitSeconds, 1.0, "s"},
        {quendal::kUnitSpeed, 1.0, "m/s"},
        {9, 1.0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(quendal::unit_factor(c.category), c.factor) << c.category;
        EXPECT_STREQ(quendal::unit_text(c.category), c.text) << c.category;
    }
}

TEST(Units, EnteredNumbersAreDividedByTheSelectedFactor) {
    quendal::UnitSelections feet;
    feet.distance = 2;
    // Selections are indexes that count from 0, so angle 1 is the second entry, gra, where 0 is
    // deg.
    feet.angle = 1;
    EXPECT_STREQ(quendal::unit_text(quendal::kUnitDistance, feet), "ft");
    EXPECT_DOUBLE_EQ(quendal::stored_value(100.0, quendal::kUnitDistance, feet), 100.0 / 0.304799999);
    EXPECT_DOUBLE_EQ(quendal::shown_value(100.0 / 0.304799999, quendal::kUnitDistance, feet), 100.0);
    EXPECT_STREQ(quendal::unit_text(quendal::kUnitAngle, feet), "gra");
    // The factor is the number of units in one radian, so 100 gra divided by 63.66 gives 1.5708
    // radians, the same right angle as the 90 degrees on the next line.
    EXPECT_DOUBLE_EQ(quendal::stored_value(100.0, quendal::kUnitAngle, feet), 100.0 / 63.6619772367582);
    EXPECT_DOUBLE_EQ(quendal::stored_value(90.0, quendal::kUnitAngle), 90.0 / 57.29577951308238);
    // MHz and seconds are not converted.
    EXPECT_DOUBLE_EQ(quendal::stored_value(433.5, quendal::kUnitMegahertz), 433.5);
    // A selection outside its table counts as the first entry.
    quendal::UnitSelections odd;
    // 7 is past the end of the speed table, and the text that comes back is m/s, as for index 0.
    odd.speed = 7;
    EXPECT_STREQ(quendal::unit_text(quendal::kUnitSpeed, odd), "m/s");
}

}  // namespace
