// The toolkit on one App, without the dispatcher: a machine on the virtual clock, the shipped
// texts, a receiver link with nothing plugged in, a speaker that records, and keys fed one at
// a time whenever the program waits for one (never while a note sounds).
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/host/key_script.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/speaker.h"
#include "pc/video.h"
#include "quendal/app/app.h"
#include "quendal/ui/font.h"
#include "tests/support/glyphs.h"

namespace quendal_ui_test {

struct Wait {
    quendal::ScreenId top;
    std::vector<std::string> text;   // 8 rows of 30 characters
    pc::Surface surface;
    std::int32_t at_ms;
};

class UiRig {
    quendal::RunHooks recording_hooks() {
        quendal::RunHooks hooks;
        hooks.send = [this](std::string_view s) { sent.emplace_back(s); return 0; };
        return hooks;
    }

public:
    UiRig() : app(machine, recording_hooks()) {
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().map_drive('C', std::string(SOURCE_ROOT) + "/data/drive_c");
        machine.video().set_text_font(quendal::program_font());
        machine.set_time_limit(300 * pc::kMicrosPerSecond);
        auto recorder = std::make_unique<pc::SpeakerRecorder>();
        speaker = recorder.get();
        machine.speaker().set_backend(std::move(recorder));
        quendal::set_display_font(app.display, quendal::program_font());
        EXPECT_TRUE(app.messages.allocate(machine.dos()));
        EXPECT_EQ(quendal::load_messages(machine.dos(), app.messages, 1), quendal::kLanguageLoaded);
        app.receiver = std::make_unique<quendal::Receiver>(machine, 1);
        app.receiver->set_listener(app.receiver_listener);
    }

    // Runs `body` as the program; keys are taken from `keys` as it waits. The exit status
    // (0 when the body returned, 3 when it waited with no keys left).
    int run(const std::function<void()>& body) {
        pc::host::KeyScript no_keys(machine, {});
        machine.keyboard().attach(no_keys);
        machine.keyboard().attach(no_typing_);   // waiting on with no keys left is allowed
        machine.keyboard().on_waiting_for_key = [this] {
            if ((machine.speaker().port61() & 0x03) == 0x03) return;   // inside a note
            waits.push_back({app.screens.top(), text(), machine.video().surface(), machine.elapsed_ms()});
            if (on_wait) on_wait();
            if (keys.empty()) {
                if (end_when_keys_run_out) pc::terminate_process(kKeysRanOut);
                return;
            }
            const auto key = pc::key_from_name(keys.front());
            keys.pop_front();
            if (key) machine.keyboard().push(*key);
        };
        const int status = pc::run(machine, [&](pc::Machine&, const std::vector<std::string>&) {
            body();
            return 0;
        }, {});
        machine.keyboard().on_waiting_for_key = nullptr;
        machine.keyboard().detach(no_typing_);
        machine.keyboard().detach(no_keys);
        return status;
    }

    std::vector<std::string> text() { return pc::read_text_grid(machine.video().surface(), quendal::program_font()); }
    pc::Surface& surface() { return machine.video().surface(); }
    quendal::ReceiverState& state() { return app.receiver->state(); }
    // Frequencies of the notes played so far.
    std::vector<double> tones() const {
        std::vector<double> out;
        for (const auto& n : speaker->notes()) out.push_back(n.frequency_hz);
        return out;
    }
    // Whether the 8 x 8 glyph of `c` is drawn at (x, y).
    bool glyph_at(int x, int y, unsigned char c) { return glyph_on(surface(), x, y, c); }
    static constexpr auto glyph_on = quendal_test::glyph_on;
    static constexpr auto text_on = quendal_test::text_on;
    static constexpr auto centred_on = quendal_test::centred_on;

private:
    // A keyboard nobody types on.
    struct NoTyping final : pc::KeySource {
        std::optional<pc::KeyPress> poll_key() override { return std::nullopt; }
    };
    NoTyping no_typing_;

public:
    std::vector<std::string> sent;   // sentences the program sent (declared before the app)
    pc::Machine machine;
    pc::SpeakerRecorder* speaker = nullptr;
    quendal::App app;
    std::deque<std::string> keys;
    std::vector<Wait> waits;
    std::function<void()> on_wait;
    // Ends the run (status kKeysRanOut) when the program waits with no keys left.
    bool end_when_keys_run_out = false;
    static constexpr int kKeysRanOut = 3;
};

// Tone of a table frequency as the timer makes it from the program's divisor.
inline double pit_tone(int hz) { return pc::Speaker::kPitHz / static_cast<double>(1198180 / hz); }

}  // namespace quendal_ui_test
