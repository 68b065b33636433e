// Replays the NMEA captures of real receivers (tests/data/nmea) through the receiver link:
// the UART, the interrupt-driven ring, the line collector and the dispatcher. Every line is
// framed whole, a line whose checksum fails is dropped and counted, nothing crashes, foreign
// sentences have no handler, and GGA and ZDA are decoded into ReceiverState with the values
// the file holds.
//
// Some captures were stored with LF line ends only; a receiver sends CR LF on the cable, so
// every line is replayed with CR LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "quendal/receiver/receiver.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> capture_files() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(SOURCE_ROOT) / "tests" / "data" / "nmea", ec))
        if (e.path().extension() == ".nmea") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The file's non-empty lines without their line ends.
std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> split_fields(const std::string& line) {
    const std::string body = line.substr(0, line.find('*'));
    std::vector<std::string> fields;
    std::stringstream ss(body);
    std::string f;
    while (std::getline(ss, f, ',')) fields.push_back(f);
    if (!body.empty() && body.back() == ',') fields.emplace_back();
    return fields;
}

// Sentence type of a standard sentence ("GGA" of "$GNGGA"), or the whole keyword.
std::string sentence_type(const std::string& line) {
    if (line[0] != '$') return {};
    const std::string keyword = split_fields(line).at(0).substr(1);
    return keyword.size() == 5 && keyword[0] != 'P' ? keyword.substr(2) : keyword;
}

// Far end: sends the lines with CR LF, at 9600 baud, lines up.
class CapturePeer final : public pc::PeerCore {
public:
    explicit CapturePeer(const std::vector<std::string>& lines) {
        for (const auto& l : lines) bytes_.insert(bytes_.end(), l.begin(), l.end()), bytes_.push_back('\r'), bytes_.push_back('\n');
    }
    bool drained = false;
    void on_bytes(std::span<const std::uint8_t>, std::int64_t) override {}
    void on_modem_lines(bool, bool, std::int64_t) override {}
    std::optional<std::int64_t> next_wakeup() const override { return std::nullopt; }
    void on_wakeup(std::int64_t) override {}
    void on_output_drained(std::int64_t) override { drained = true; }

protected:
    void on_attached() override {
        out().set_format(pc::LineFormat{});
        out().set_modem_outputs(true, true);
        out().write(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

struct Replay {
    explicit Replay(const std::vector<std::string>& lines) {
        machine.set_time_limit(pc::Micros{3600} * pc::kMicrosPerSecond);
        modem = &machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        machine.install_uart(1, &modem->a());
        far = &machine.adopt(std::make_unique<CapturePeer>(lines));
        machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem->b(), *far));
        rx = std::make_unique<quendal::Receiver>(machine, 1);
        rx->link().link_install();
        rx->link().speed_select = 0;
        rx->link().link_set_line();
        rx->link().link_rts_on();
    }
    ~Replay() { rx->link().link_remove(); }

    // Until the far end has sent all and the ring is empty; `step` is called once per turn
    // and decides how long the program idles (0: until the next event, one byte's time).
    template <class Step> void run(Step step, std::mt19937* random) {
        while (!(far->drained && rx->link().link_rx_count() == 0) || settle_ < 3) {
            if (far->drained && rx->link().link_rx_count() == 0) ++settle_;
            step();
            if (!random) {
                machine.idle();
            } else {
                const std::int32_t until = machine.elapsed_ms() + static_cast<std::int32_t>((*random)() % 40);
                do machine.idle(); while (machine.elapsed_ms() < until);
            }
        }
    }

    pc::Machine machine;
    pc::NullModem* modem = nullptr;
    CapturePeer* far = nullptr;
    std::unique_ptr<quendal::Receiver> rx;
    int settle_ = 0;
};

// The five GGA view lines a GGA sentence gives when the view repaints all of them.
std::array<std::string, 5> gga_view_lines(const std::string& line) {
    std::vector<std::string> f = split_fields(line);
    const std::string keyword = f[0].substr(1);
    f.erase(f.begin());
    f.resize(std::max<std::size_t>(f.size(), 15));
    auto fmt = [](const char* format, auto... values) {
        char buf[30];
        std::snprintf(buf, sizeof buf, format, values...);
        return std::string(buf);
    };
    return {fmt("$%5s,%9s,", keyword.c_str(), f[0].c_str()), fmt("%11s,%1s,", f[1].c_str(), f[2].c_str()),
            fmt("%11s,%1s,", f[3].c_str(), f[4].c_str()),
            fmt("%1s,%2s,%3s,%4s,", f[5].c_str(), f[6].c_str(), f[7].c_str(), f[8].c_str()),
            fmt("%1s,%4s,%1s,%3s,%4s", f[9].c_str(), f[10].c_str(), f[11].c_str(), f[12].c_str(), f[13].c_str())};
}

// The sentence's own checksum holds (or it has none), worked out here on its own.
bool sum_holds(const std::string& line) {
    const std::size_t star = line.find('*');
    if (star == std::string::npos) return true;
    unsigned sum = 0;
    for (std::size_t i = line[0] == '$' || line[0] == '!' ? 1 : 0; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    char want[3];
    std::snprintf(want, sizeof want, "%02X", sum);
    std::string got = line.substr(star + 1);
    for (char& c : got) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return got == want;
}

struct ZdaValues {
    float utc = 0.0f;
    std::int16_t day = 0, month = 0, year = 0, zone_hours = 0, zone_minutes = 0;
};

// As "%d" reads a field; nothing for an empty field or one that is not a number.
std::optional<long> as_int(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    return end == s.c_str() ? std::nullopt : std::optional<long>(v);
}

// What the ZDA handler leaves after every ZDA of the file (an empty field keeps the value).
std::optional<ZdaValues> expected_zda(const std::vector<std::string>& lines) {
    std::optional<ZdaValues> z;
    for (const auto& line : lines) {
        if (line.rfind("$G", 0) != 0 || sentence_type(line) != "ZDA") continue;   // the G. talkers the dispatcher routes
        if (!sum_holds(line)) continue;                                           // dropped, not decoded
        if (!z) z = ZdaValues{};
        std::vector<std::string> f = split_fields(line);
        f.resize(8);
        if (!f[1].empty()) z->utc = static_cast<float>(std::strtod(f[1].c_str(), nullptr));
        std::int16_t* targets[] = {&z->day, &z->month, &z->year, &z->zone_hours, &z->zone_minutes};
        for (int i = 0; i < 5; ++i)
            if (auto v = as_int(f[static_cast<std::size_t>(i) + 2])) *targets[i] = static_cast<std::int16_t>(*v);
    }
    return z;
}

// Lines of the captures whose checksum fails: real damage, which the link drops. isync holds
// one GSV sentence cut short by a PTNTA sentence (a collision of two packets).
std::size_t damaged_lines(const std::vector<std::string>& lines) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](auto& l) { return !sum_holds(l); }));
}

TEST(CaptureFiles, DamagedLinesAreThoseKnown) {
    for (const fs::path& file : capture_files())
        EXPECT_EQ(damaged_lines(read_lines(file)), file.stem() == "isync" ? 1u : 0u) << file;
}

// First characters of the lines receiver_poll dispatches; others give 101.
bool dispatched_line(const std::string& line) {
    return std::string_view("$ACEIKLNSU").find(line[0]) != std::string_view::npos;
}

// Which file line the last poll took, or nullptr when it took none.
class LineCursor {
public:
    explicit LineCursor(const std::vector<std::string>& lines) : lines_(lines) {}
    // A line the poll dropped for its checksum is stepped over: nullptr as for no line.
    const std::string* after_poll(std::int16_t code, quendal::Receiver& rx) {
        const bool dropped = rx.checksum_drops() != drops_;
        drops_ = rx.checksum_drops();
        if (!dropped && code != quendal::kUnexpectedLine && quendal::text_of(rx.parse_area().last_keyword).empty())
            return nullptr;
        if (next_ >= lines_.size()) {
            ADD_FAILURE() << "more lines taken than the file holds";
            return nullptr;
        }
        const std::string* line = &lines_[next_++];
        EXPECT_EQ(dropped, !sum_holds(*line)) << *line;
        if (dropped) return nullptr;
        EXPECT_EQ(code == quendal::kUnexpectedLine, !dispatched_line(*line)) << *line;
        return line;
    }
    std::size_t taken() const { return next_; }

private:
    const std::vector<std::string>& lines_;
    std::size_t next_ = 0;
    std::uint64_t drops_ = 0;
};

// Sentences no letter rule of the dispatcher routes.
const std::set<std::string> kWithoutHandler = {"VTG", "RMC", "HDT", "TXT", "DTM", "ROT", "PSTI", "PFEC", "PTNTA"};

class CaptureReplay : public ::testing::TestWithParam<fs::path> {};

TEST_P(CaptureReplay, EveryLineIsFramedWhole) {
    const auto lines = read_lines(GetParam());
    ASSERT_FALSE(lines.empty());
    for (std::uint32_t seed : {0u, 1u, 2u}) {
        SCOPED_TRACE(seed == 0 ? "byte by byte" : "random chunks, seed " + std::to_string(seed));
        std::mt19937 random(seed);
        Replay replay(lines);
        std::vector<std::string> framed;
        std::vector<bool> sum_failed;
        std::array<char, quendal::kSentenceBufferSize> dest{};
        replay.run([&] {
            const std::int16_t state = replay.rx->rx_assemble_line(dest);
            ASSERT_NE(state, quendal::kLineTooLong);
            if (state == quendal::kLineComplete || state == quendal::kLineBadChecksum) {
                framed.emplace_back(quendal::text_of(dest));
                sum_failed.push_back(state == quendal::kLineBadChecksum);
            }
        }, seed == 0 ? nullptr : &random);
        ASSERT_EQ(framed.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(framed[i], lines[i]) << "line " << i + 1;
            ASSERT_EQ(sum_failed[i], !sum_holds(lines[i])) << "line " << i + 1 << ": " << lines[i];
        }
        EXPECT_EQ(replay.rx->checksum_drops(), damaged_lines(lines));
        EXPECT_EQ(replay.modem->counters().dropped, 0u);
    }
}

TEST_P(CaptureReplay, ForeignSentencesHaveNoHandlerAndNothingFails) {
    const auto lines = read_lines(GetParam());
    std::mt19937 random(7);
    Replay replay(lines);
    LineCursor cursor(lines);
    replay.run([&] {
        const std::int16_t code = replay.rx->receiver_poll();
        const std::string* line = cursor.after_poll(code, *replay.rx);
        if (!line) return;   // no line this turn
        if (!dispatched_line(*line)) return;
        ASSERT_EQ(code, 0) << *line;
        const std::string keyword(quendal::text_of(replay.rx->parse_area().last_keyword));
        ASSERT_EQ("$" + keyword, split_fields(*line)[0]) << *line;
        if (kWithoutHandler.count(sentence_type(*line))) {
            EXPECT_EQ(replay.rx->last_kind(), quendal::SentenceKind::kNone) << *line;
        }
    }, &random);
    EXPECT_EQ(cursor.taken(), lines.size());
}

TEST_P(CaptureReplay, GgaAndZdaValuesAreDecoded) {
    const auto lines = read_lines(GetParam());
    const bool has_gga = std::any_of(lines.begin(), lines.end(), [](auto& l) { return sentence_type(l) == "GGA"; });
    const auto zda = expected_zda(lines);
    if (!has_gga && !zda) GTEST_SKIP() << "this capture holds neither GGA nor ZDA";
    const bool check_gga = has_gga;
    const bool check_zda = zda.has_value();

    std::mt19937 random(11);
    Replay replay(lines);
    LineCursor cursor(lines);
    std::size_t ggas = 0;
    replay.run([&] {
        const std::string* taken = cursor.after_poll(replay.rx->receiver_poll(), *replay.rx);
        if (!taken || !check_gga || sentence_type(*taken) != "GGA") return;
        const std::string& line = *taken;
        ++ggas;
        const auto want = gga_view_lines(line);
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(quendal::text_of(replay.rx->state().gga_text[i]), want[i]) << line << " (view line " << i + 1 << ")";
    }, &random);
    const quendal::ReceiverState& s = replay.rx->state();
    if (check_gga) {
        EXPECT_GT(ggas, 0u);
    }
    if (check_zda) {
        EXPECT_FLOAT_EQ(s.utc_value, zda->utc);
        EXPECT_EQ(s.zda_day, zda->day);
        EXPECT_EQ(s.zda_month, zda->month);
        EXPECT_EQ(s.zda_year, zda->year);
        EXPECT_EQ(s.zone_hours, zda->zone_hours);
        EXPECT_EQ(s.zone_minutes, zda->zone_minutes);
    }
}

std::string capture_name(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(RealReceivers, CaptureReplay, ::testing::ValuesIn(capture_files()), capture_name);

TEST(CaptureFiles, ArePresent) { EXPECT_GE(capture_files().size(), 8u); }

}  // namespace
