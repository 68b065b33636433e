// The kinds of sentence the receiver sends, one for each handler.
#pragma once
#include <cstdint>

namespace quendal {

enum class SentenceKind : std::int16_t {
    kNone,
    kAlti,
    kCommnt,
    kChannel,
    kDgpdat,
    kDgpsMode,
    kDgpsStation,
    kFixmod,
    kGga,
    kGpsdat,
    kZda,
    kIdent,
    kPosition,
    kOption,
    kOutmes,
    kPrange,
    kPrefll,
    kStationPosition,
    kSvdsel,
    kCoordinateType,
    kStatus,
    kRadio,
};

}  // namespace quendal
