// Keyword dispatch: which handler a sentence goes to, by the letters of its keyword.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "quendal/receiver/sentence_handlers.h"
#include "quendal/receiver/sentence_kind.h"

namespace quendal {

// One kind of sentence: how its keyword is recognised and which handler decodes it. The
// keyword is matched by its first letter and at most one further letter, as the receiver's
// keywords differ there; a sentence with fewer fields than a complete one still goes to its
// handler, which leaves what is missing as it was.
struct SentenceRoute {
    std::string_view keyword;  // written out, after "$" or "$PKVR,"
    int min_fields;            // fields after the keyword a complete sentence carries (DGPS: MODE or
                               // STATION is field 0)
    char first;                // the keyword's first letter
    int position;              // 1-based position of the further letter tested (0: none)
    char letter;               // the letter wanted there
    char field0;               // first character field 0 must have (0: any)
    SentenceKind kind;
    SentenceHandler handler;
    bool passes_result;  // the handler's code is the dispatch's result
};

// The built-in routes (one row per sentence kind).
std::span<const SentenceRoute> sentence_routes();

// The first route a keyword and field 0 match, or nullptr.
const SentenceRoute* find_route(std::span<const SentenceRoute> routes, std::string_view keyword,
                                std::string_view field0);

}  // namespace quendal
