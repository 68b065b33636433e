// The program's name and date as the start-up and about screens show them.
#pragma once

namespace quendal {

inline constexpr const char* kProgramName = "QUENDAL2";
inline constexpr const char* kVersionDate = "09/10/00";

}  // namespace quendal
