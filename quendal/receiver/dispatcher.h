// Keyword dispatch: which handler a sentence goes to, by the letters of its keyword.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "quendal/receiver/sentence_handlers.h"

namespace quendal {

enum class SentenceKind : std::int16_t {
    kNone, kAlti, kCommnt, kChannel, kDgpdat, kDgpsMode, kDgpsStation, kFixmod, kGga, kGpsdat,
    kZda, kIdent, kPosition, kOption, kOutmes, kPrange, kPrefll, kStationPosition, kSvdsel,
    kCoordinateType, kStatus, kRadio,
};

struct SentenceRoute {
    char first;              // the keyword's first letter
    int position;            // 1-based position of the further letter tested (0: none)
    char letter;             // the letter wanted there
    char field0;             // first character field 0 must have (0: any)
    SentenceKind kind;
    SentenceHandler handler;
    bool passes_result;      // the handler's code is the dispatch's result
};

// The built-in routes (one row per sentence kind).
std::span<const SentenceRoute> sentence_routes();

// The first route a keyword and field 0 match, or nullptr.
const SentenceRoute* find_route(std::span<const SentenceRoute> routes, std::string_view keyword,
                                std::string_view field0);

}  // namespace quendal
