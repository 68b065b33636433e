// The message table and the language file.
#include "quendal/core/message_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "quendal/core/text_file_reader.h"

namespace quendal {

// Keeps the screen texts in one DOS memory block of fixed 30-byte records and fills it from the
// language file. The block has to be allocated before loading, because storing a text without it
// silently does nothing. Loading checks the second line for a signature, then takes one quoted
// text from each line that starts with L. Messages are numbered by their order among those lines,
// so inserting or removing one shifts all that follow.
bool MessageTable::allocate(pc::Dos& dos) {
    auto block = dos.allocate(static_cast<std::size_t>(kCount) * kRecord);
    if (!block) return false;
    std::fill(block->bytes().begin(), block->bytes().end(), std::uint8_t{0});
    block_ = std::move(block);
    return true;
}

const char* MessageTable::text(int k) const {
    if (!block_ || k < 0 || k >= kCount) return "";
    return reinterpret_cast<const char*>(block_->bytes().data()) + static_cast<std::size_t>(k) * kRecord;
}

void MessageTable::set(int k, std::string_view text) {
    if (!block_ || k < 0 || k >= kCount) return;
    auto record = block_->bytes().subspan(static_cast<std::size_t>(k) * kRecord, kRecord);
    // Copying at most 29 bytes leaves the record's last byte zero, and text() relies on that NUL
    // because it returns a bare pointer.
    const std::size_t n = std::min<std::size_t>(text.size(), kRecord - 1);
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    if (n > 0) std::memcpy(record.data(), text.data(), n);
}

namespace {

constexpr std::size_t kLine1Limit = 99;
constexpr std::size_t kLine2Limit = 29;
constexpr std::size_t kLineLimit = 199;
constexpr int kMaxText = MessageTable::kRecord - 1;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The maximum length N after the first word; 0 when it is missing, negative or unreadable.
// `pos` is left after the number (or after the first word when there is none).
int read_length(const std::string& line, std::size_t& pos) {
    pos = 0;
    while (pos < line.size() && !is_blank(line[pos]) && line[pos] != '\n') ++pos;
    std::size_t p = pos;
    while (p < line.size() && is_blank(line[p])) ++p;
    bool negative = false;
    if (p < line.size() && (line[p] == '-' || line[p] == '+')) negative = line[p++] == '-';
    if (p >= line.size() || line[p] < '0' || line[p] > '9') return 0;
    long n = 0;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
        // The cap is applied at each digit, so a long number cannot overflow: 99999 goes 9, 99,
        // 999, 1000, 1000.
        n = std::min<long>(n * 10 + (line[p] - '0'), 1000);
        ++p;
    }
    pos = p;
    return negative ? 0 : static_cast<int>(n);
}

// The next quoted text from `pos`: after the next quote, up to a quote, CR or the line's end.
std::string_view next_text(const std::string& line, std::size_t& pos) {
    const std::size_t open = line.find('"', pos);
    if (open == std::string::npos) {
        pos = line.size();
        return {};
    }
    std::size_t end = open + 1;
    while (end < line.size() && line[end] != '"' && line[end] != '\r' && line[end] != '\0') ++end;
    std::string_view text(line.data() + open + 1, end - open - 1);
    // Steps over the closing quote, or the next call would take it for an opening one.
    pos = (end < line.size() && line[end] == '"') ? end + 1 : end;
    return text;
}

}  // namespace

std::int16_t load_messages(pc::Dos& dos, MessageTable& table, int language) {
    const int handle = dos.open(kLanguageFile, pc::OpenMode::Read);
    if (handle < 0) return kLanguageNotFound;
    TextFileReader reader(dos, handle);
    std::string line;
    // The first line is read only to get past it; its content is not checked.
    reader.read_line(line, kLine1Limit);
    if (!reader.read_line(line, kLine2Limit) || line.compare(0, 8, "QUENDAL0") != 0 || line.size() < 8) {
        dos.close(handle);
        return kLanguageNotGood;
    }
    int k = 0;
    // L lines after message 120 are not read. A file with fewer leaves the remaining records as
    // they were, and still counts as loaded.
    while (k < MessageTable::kCount && reader.read_line(line, kLineLimit)) {
        if (line.empty() || line[0] != 'L') continue;
        std::size_t pos = 0;
        const std::size_t n = static_cast<std::size_t>(std::min(read_length(line, pos), kMaxText));
        const std::string_view first = next_text(line, pos);
        const std::string_view second = next_text(line, pos);
        const std::string_view chosen = language == 1 ? second : first;
        // The line's own length cuts the text before the record size can: 4 with "Height" stores
        // "Heig". A missing length counts as 0, which stores an empty text but still uses up a
        // number.
        table.set(k, chosen.substr(0, std::min(n, chosen.size())));
        ++k;
    }
    dos.close(handle);
    return kLanguageLoaded;
}

}  // namespace quendal
