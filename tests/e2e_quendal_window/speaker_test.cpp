// The speaker as the host hears it: melody 5 through SDL audio (the disk driver writes the
// stream to a file) has the melody table's notes, and the speaker log of a whole run lists the
// alarm melodies the screens play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/host/key_script.h"
#include "pc/host/speaker_log.h"
#include "pc/host/window.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "quendal/app/app.h"
#include "quendal/app/program.h"
#include "quendal/ui/melody.h"
#include "tests/support/sim_bench.h"

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::path(BINARY_ROOT) / "e2e_quendal_window_tmp";
    fs::create_directories(dir);
    fs::remove(dir / name);
    return dir / name;
}

#ifdef PC_HOST_SDL
// The notes the program's melody sounds (rests make no pause).
std::vector<int> sounding_frequencies(int melody) {
    std::vector<int> out;
    for (const quendal::Note& n : quendal::kMelodies[static_cast<std::size_t>(melody - 1)])
        if (n.frequency_hz > 0) out.push_back(n.frequency_hz);
    return out;
}

// Runs of half periods of about the same length in a square wave: frequency and length.
struct ToneRun {
    double hz;
    double seconds;
};

std::vector<ToneRun> tones_in(const std::vector<std::int16_t>& samples, int rate) {
    std::vector<std::size_t> crossings;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0) && samples[i - 1] != 0 && samples[i] != 0) crossings.push_back(i);
    std::vector<ToneRun> runs;
    std::size_t run_start = 0;
    for (std::size_t k = 1; k <= crossings.size(); ++k) {
        const bool ends =
            k == crossings.size() || (k > run_start + 1 && std::abs(double(crossings[k] - crossings[k - 1]) -
                                                                    double(crossings[k - 1] - crossings[k - 2])) > 2.5);
        if (!ends) continue;
        if (k - 1 > run_start + 10) {
            const double span = double(crossings[k - 1] - crossings[run_start]) / rate;
            runs.push_back({double(k - 1 - run_start) / 2 / span, span});
        }
        run_start = k - 1;
    }
    return runs;
}

TEST(HostAudio, MelodyFiveIsHeardWithTheTablesFrequenciesAndLengths) {
    const fs::path stream = scratch("melody5.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", stream.c_str(), 1);
    pc::Machine machine;
    std::string error;
    auto audio = pc::host::open_audio_speaker(machine, error);
    if (!audio) GTEST_SKIP() << "no SDL disk audio: " << error;
    machine.speaker().set_backend(std::move(audio));
    const int status = pc::run(
        machine,
        [](pc::Machine& m, const std::vector<std::string>&) {
        quendal::App app(m);
        quendal::play_melody(app, 5);
        return 0;
        },
        {});
    EXPECT_EQ(status, 0);
    machine.speaker().set_backend(nullptr);  // plays out what is queued and closes the stream

    std::ifstream in(stream, std::ios::binary);
    std::vector<std::int16_t> samples;
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    const std::vector<ToneRun> runs = tones_in(samples, 44100);
    const std::vector<int> want = sounding_frequencies(5);
    ASSERT_EQ(runs.size(), want.size()) << samples.size() << " samples";
    const double held[] = {0.300, 0.600};  // each note is held its length value in milliseconds
    for (std::size_t i = 0; i < want.size(); ++i) {
        // The timer's divisor comes from 1198180 Hz, so the tone is 0.4 % under the table's.
        EXPECT_NEAR(runs[i].hz, want[i] * 1193182.0 / 1198180.0, want[i] * 0.005) << "note " << i;
        EXPECT_GE(runs[i].seconds, held[i] - 0.005) << "note " << i;
        EXPECT_LT(runs[i].seconds, held[i] + 0.060) << "note " << i;  // to the next tick at most
    }
}
#endif

struct NoTyping final : pc::KeySource {
    std::optional<pc::KeyPress> poll_key() override { return std::nullopt; }
};

struct Tone {
    double start_s, hz, ms;
};

// A whole run on the simulated receiver with the speaker log: at 8 s `fault` happens, at 30 s
// the run ends. The tones logged from the fault on.
std::vector<Tone> tones_after_fault(const std::function<void(quendal_test::SimBench&)>& fault,
                                    const std::string& name) {
    quendal_test::SimBench bench({}, "speaker-log");
    const fs::path log = scratch(name);
    bench.machine.speaker().set_backend(pc::host::SpeakerLog::create(log.string()));
    NoTyping none;
    pc::Keyboard& keyboard = bench.machine.keyboard();
    pc::host::KeyScript no_keys(bench.machine, {});
    keyboard.attach(no_keys);
    keyboard.attach(none);
    bool done = false;
    keyboard.on_waiting_for_key = [&] {
        const std::int32_t now = bench.machine.elapsed_ms();
        if (!done && now >= 8000) {
            done = true;
            fault(bench);
        }
        if (now >= 30000) keyboard.detach(none);  // the run ends at this wait
    };
    const int status =
        pc::run(bench.machine,
                [](pc::Machine& m, const std::vector<std::string>& a) { return quendal::program_main(m, a); }, {});
    keyboard.on_waiting_for_key = nullptr;
    keyboard.detach(none);
    keyboard.detach(no_keys);
    EXPECT_EQ(status, 3);
    bench.machine.speaker().set_backend(nullptr);
    std::ifstream in(log);
    std::vector<Tone> tones;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Tone t{};
        EXPECT_TRUE(fields >> t.start_s >> t.hz >> t.ms) << line;
        if (t.start_s >= 8.0) tones.push_back(t);
    }
    return tones;
}

// The tones are the melodies' sounding notes in order, each held its length value in
// milliseconds (at least 75), to the next tick at most; one note follows the other.
void expect_melodies(const std::vector<Tone>& tones, const std::vector<int>& melodies, double not_before_s) {
    std::vector<quendal::Note> want;
    for (int m : melodies)
        for (const quendal::Note& n : quendal::kMelodies[static_cast<std::size_t>(m - 1)])
            if (n.frequency_hz > 0) want.push_back(n);
    ASSERT_EQ(tones.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const double held = std::max<int>(want[i].length, quendal::kShortestNote);
        EXPECT_NEAR(tones[i].hz, want[i].frequency_hz, want[i].frequency_hz * 0.005) << i;
        EXPECT_GE(tones[i].ms, held) << i;
        EXPECT_LT(tones[i].ms, held + 60) << i;
        EXPECT_GE(tones[i].start_s, not_before_s) << i;
        if (i > 0) {
            EXPECT_NEAR(tones[i].start_s, tones[i - 1].start_s + tones[i - 1].ms / 1000, 0.002) << i;
        }
    }
}

TEST(SpeakerLog, ASilenceAlarmListsMelodyFiveAndTheRadioAlarmOnce) {
    const auto tones = tones_after_fault(
        [](quendal_test::SimBench& b) {
        b.sim->silence_until(b.machine.elapsed_ms() + 20000);
        b.peer->reschedule();
        },
        "silence.log");
    // Melody 5, and the lost picture's radio level of -118 dB sounds the radio alarm, melody 3.
    expect_melodies(tones, {5, 3}, 17.0);
    if (!tones.empty()) {
        EXPECT_LT(tones[0].start_s, 19.0) << "ten seconds after the last status sentence";
    }
}

TEST(SpeakerLog, ALowSupplyNoticeListsMelodyFiveOnce) {
    const auto tones =
        tones_after_fault([](quendal_test::SimBench& b) { b.sim->set_supply_voltage(8.5); }, "low-supply.log");
    expect_melodies(tones, {5}, 8.0);
    if (!tones.empty()) {
        EXPECT_LT(tones[0].start_s, 11.0) << "within a status sentence or two";
    }
}

}  // namespace
