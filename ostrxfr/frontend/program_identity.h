// The program's title, version and notice, and the names of the files it keeps.
#pragma once
#include <string_view>

namespace ostrxfr {

constexpr std::string_view kTitle = "Ostra Command Line File Transfer Utility";
constexpr std::string_view kVersion = "2.00";
constexpr std::string_view kNotice = "Copyright (c) Ostra Systems. All rights reserved.";
constexpr std::string_view kConfigFileName = "OSTRXFR.CFG";
constexpr std::string_view kLogFileName = "OSTRXFR.LOG";

}  // namespace ostrxfr
