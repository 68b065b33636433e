// The handheld's DOS clock as the texts the screens show and send.
#pragma once
#include <cstdint>
#include <string>

namespace quendal {

struct CoreContext;

std::string local_clock_text(CoreContext& app);  // "%2d:%02d:%02d"
std::string local_date_text(CoreContext& app);   // "%02d/%02d/%02d" (two-digit year)
std::int32_t seconds_of_day(CoreContext& app);
// The time of day of t + 86400 seconds as "hhmmss.00" (UTC), or "000000.00".
std::string zda_time_text(std::int32_t t);

}  // namespace quendal
