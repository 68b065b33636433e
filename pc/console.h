// The text console: what DOS programs print, the BIOS write-character service, and the text
// screen memory that a program may read back.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pc {

class Console {
public:
    // Everything printed goes here: stdout on the host, a buffer in tests.
    void write(std::string_view text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // BIOS write character at the cursor without moving it (spinners).
    void put_char_at_cursor(char c);

    void set_sink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }
    void capture(bool on) { capture_ = on; }  // tests: keep output in `output()`
    const std::string& output() const { return output_; }
    void clear_output() { output_.clear(); }

    // BIOS equipment word and text screen geometry (0040:004A columns, 0040:0084 rows - 1).
    std::uint16_t equipment_word() const { return 0x0020; }  // colour text at B800
    int text_columns() const { return 80; }
    int text_rows() const { return 25; }
    // Characters of row `row` of the text screen; on a host terminal nothing can be read back,
    // so rows are blank.
    std::string text_screen_row(int row) const;

private:
    std::function<void(std::string_view)> sink_;
    bool capture_ = false;
    std::string output_;
};

}  // namespace pc
