// The receiver's degrees-and-minutes angles.
#include "quendal/receiver/angles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Angles, Table) {
    struct Case {
        double v;
        char h;
        bool latitude;
        double radians;
    };
    const double r = (5.0 + 30.5 / 60.0) * 0.017453292519943278;  // 0.096138...
    const Case cases[] = {
        {530.5, 'N', true, r},
        {530.5, 'S', true, -r},
        {530.5, 'E', false, r},
        {530.5, 'W', false, -r},
        {530.5, 'N', false, r},  // a latitude letter does not turn a longitude
        {17959.99, 'E', false, (179.0 + 59.99 / 60.0) * 0.017453292519943278},
        {0.0, 'S', true, 0.0},
    };
    for (const Case& c : cases) {
        const double got = c.latitude ? quendal::nmea_to_latitude(c.v, c.h) : quendal::nmea_to_longitude(c.v, c.h);
        EXPECT_NEAR(got, c.radians, 1e-12) << c.v << c.h;
    }
    // A literal checks the result without the formula that the table's expected values share.
    EXPECT_NEAR(quendal::nmea_to_latitude(530.5, 'N'), 0.096138, 1e-6);
}

TEST(Angles, BackToTheReceiverForm) {
    const double r = quendal::nmea_to_latitude(4807.038, 'N');
    EXPECT_NEAR(quendal::radians_to_nmea(r), 4807.038, 1e-9);
    // The receiver form drops the sign, so a caller has to take the hemisphere letter from the
    // signed radians as well.
    EXPECT_DOUBLE_EQ(quendal::radians_to_nmea(-r), quendal::radians_to_nmea(r));
    EXPECT_EQ(quendal::latitude_hemisphere(r), 'N');
    EXPECT_EQ(quendal::latitude_hemisphere(-r), 'S');
    EXPECT_EQ(quendal::longitude_hemisphere(r), 'E');
    EXPECT_EQ(quendal::longitude_hemisphere(-r), 'W');
    // Zero falls on the S and W side here, whereas angle_text prints zero as N and E.
    EXPECT_EQ(quendal::latitude_hemisphere(0.0), 'S');
    EXPECT_EQ(quendal::longitude_hemisphere(0.0), 'W');
}

}  // namespace
