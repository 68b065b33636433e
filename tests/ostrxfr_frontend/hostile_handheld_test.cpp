// Whole runs against a handheld that misbehaves on purpose: names with terminal escapes,
// replies that never start, frames that trickle in. Every run ends, in bounded virtual time,
// with a failure code; ESC ends it within a frame's time; nothing the handheld names reaches
// the screen raw.
#include <gtest/gtest.h>

#include <filesystem>

#include "../ostrxfr_link/link_rig.h"
#include "ostrxfr/frontend/app.h"
#include "pc/host/posix_files.h"
#include "temp_dir.h"

namespace ostrxfr {
namespace {

using Bytes = std::vector<std::uint8_t>;
using link_test::frame_bytes;
using link_test::ScriptedPeer;

constexpr std::uint8_t kEscByte = 0x1B;
const pc::KeyPress kEscKey{0x1B, 0x01};

// How the handheld answers the listing ("D").
enum class Listing { EscapeNames, NeverStart, Trickle };

Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)}; }

Bytes entry(std::string_view name, std::uint32_t size) {
    Bytes e(23, 0);
    for (std::size_t i = 0; i < name.size() && i < 12; ++i) e[i] = static_cast<std::uint8_t>(name[i]);
    for (int i = 0; i < 4; ++i) e[13 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    e[22] = kEscByte;  // the leading mark too
    return e;
}

struct HostileRun {
    explicit HostileRun(Listing listing) {
        rig.machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        rig.machine.dos().set_native(true);
        rig.machine.dos().change_directory(tmp.path().string());
        rig.machine.set_time_limit(pc::Micros{3600} * pc::kMicrosPerSecond);
        peer = &rig.attach(std::make_unique<ScriptedPeer>());
        peer->on_other = [](ScriptedPeer& p, std::uint8_t b) {
            if (b == 0x05) p.send({0x06});  // the probe
        };
        peer->on_frame = [this, listing](ScriptedPeer& p, const Bytes& f) {
            Bytes reply;
            p.send({0x06});
            if (f.empty()) return;
            switch (f[0]) {
            case 'G': reply = {'C', ':', '\\', kEscByte, '[', '2', 'J', 0}; break;
            case 'F': reply = {0, 0, 1, 0}; break;
            case 'L': reply = {'C', kEscByte, 0}; break;
            case 'C': reply = le16(2); break;
            case 'S': reply = le16(0); break;
            case 'D':
                if (listing == Listing::NeverStart) {
                    p.send(Bytes(300000, 0xFF));  // a flood without a single start byte
                    return;
                }
                if (listing == Listing::Trickle) {
                    // A frame of 65535 bytes, one byte every 1.5 s (a day and more to finish).
                    p.send({0x02, 0xFF, 0xFF});
                    for (int i = 1; i <= 2000; ++i) p.send_at(p.now() + i * 1500, {0x41});
                    return;
                }
                // Both entries back to back: the PC takes one frame after the other.
                p.send(frame_bytes(entry("\x1B]0;PWN\x07", 10)));
                reply = entry("\x1B[2J\x9B", 20);
                break;
            default: return;
            }
            p.send(frame_bytes(reply));
        };
    }

    int run(const std::vector<std::string>& args) {
        const std::string dir = tmp.prefix();
        return pc::run(
            rig.machine,
            [&](pc::Machine& m, const std::vector<std::string>& a) {
            return program_main(m, a, ProgramPaths{dir, working_directory(m.dos())});
            },
            args);
    }
    double seconds() const { return static_cast<double>(rig.machine.now()) / pc::kMicrosPerSecond; }

    ostrxfr_test::TempDir tmp;
    link_test::LinkRig rig;
    ScriptedPeer* peer = nullptr;
};

TEST(HostileHandheld, NamesAndPathsArePrintedWithoutTheirControlBytes) {
    HostileRun h(Listing::EscapeNames);
    EXPECT_EQ(h.run({"/DIR", "/LISTDRIVES", "/FREE", "/CD=X"}), 0);
    const std::string screen = h.rig.machine.console().output();
    const std::string log = ostrxfr_test::read_file(h.tmp.path() / "OSTRXFR.LOG");
    for (const std::string& text : {screen, log}) {
        EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
        EXPECT_EQ(text.find('\x9B'), std::string::npos) << text;
    }
    EXPECT_NE(screen.find("??]0;PWN?"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Path is C:\\?[2J"), std::string::npos) << screen;
}

TEST(HostileHandheld, ReplyThatNeverStartsOrTricklesEndsInBoundedTimeAndEscEndsItWithinAFramesTime) {
    for (Listing listing : {Listing::NeverStart, Listing::Trickle}) {
        SCOPED_TRACE(listing == Listing::NeverStart ? "never starts" : "trickles");
        {
            HostileRun h(listing);
            EXPECT_EQ(h.run({"/DIR"}), kResultDirError);
            EXPECT_LT(h.seconds(), 90) << "five attempts, each bounded";
        }
        {
            HostileRun h(listing);
            h.rig.machine.scheduler().schedule_at(10 * pc::kMicrosPerSecond,
                                                  [&h] { h.rig.machine.keyboard().push(kEscKey); });
            EXPECT_EQ(h.run({"/DIR"}), kResultUserEsc);
            // ESC lets a frame on its way finish (at most a 1 KiB frame's time and 2 s), no more.
            EXPECT_LT(h.seconds(), 10 + 2.5);
            EXPECT_NE(h.rig.machine.console().output().find("ERROR: User pressed ESC."), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace ostrxfr
