// The 121 screen texts, read once at start-up from the language file.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/dos.h"

namespace quendal {

class MessageTable {
public:
    static constexpr int kCount = 121;
    static constexpr int kRecord = 30;  // 29 characters and the NUL

    // Takes a zero-filled block of kCount * kRecord bytes from DOS memory; false when there is
    // none. Until then every text reads as empty.
    bool allocate(pc::Dos& dos);
    // Message k, or "" for a number outside 0..120 or a table not yet allocated.
    const char* text(int k) const;
    // Stores at most 29 characters of `text` as message k (outside 0..120: nothing).
    void set(int k, std::string_view text);

private:
    mutable std::optional<pc::MemoryBlock> block_;  // mutable: MemoryBlock gives only a mutable view
};

// Result codes of load_messages.
constexpr std::int16_t kLanguageLoaded = 0;
constexpr std::int16_t kLanguageNotFound = 151;
constexpr std::int16_t kLanguageNotGood = 200;

inline constexpr const char* kLanguageFile = "C:\\vidav.lan";

// Reads the language file into `table`, taking the second text of each message line when
// `language` is 1, else the first. The table must be allocated.
std::int16_t load_messages(pc::Dos& dos, MessageTable& table, int language);

}  // namespace quendal
