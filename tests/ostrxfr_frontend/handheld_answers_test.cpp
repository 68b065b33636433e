// Whole receives against a scripted handheld that lists what a test gives it and answers each
// "R" as told: names that cannot be files here, the handheld's own refusals (each with the
// message table's text and code, nothing of the PC's added), and a handheld that falls
// silent (the failure says why).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "../ostrxfr_link/link_rig.h"
#include "ostrxfr/frontend/app.h"
#include "pc/host/posix_files.h"
#include "temp_dir.h"

namespace ostrxfr {
namespace {

using Bytes = std::vector<std::uint8_t>;
using link_test::frame_bytes;
using link_test::ScriptedPeer;
namespace fs = std::filesystem;

// Sent on its own in answer to the probe, and ahead of any reply to a frame.
constexpr std::uint8_t kAckByte = 0x06;

// Low byte first, so a count of 22 names becomes 0x16, 0x00.
Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)}; }

// What the handheld does with an "R" of a name: refuse it with a status, serve its content,
// or take the request and then say nothing more.
struct Answer {
    // Zero accepts the request and starts the content. Any other value is sent as the refusal, and
    // no content follows.
    std::uint8_t status = 0;
    // Takes effect only after the acknowledgement and the status have gone out, so the PC sees an
    // accepted request and then nothing.
    bool silent = false;
};

// One program run against a handheld played by answer(). The peer's callback holds this object's
// address, so it must not be copied or moved once built.
struct ScriptedRun {
    explicit ScriptedRun(std::vector<std::string> names, std::map<std::string, Answer> answers = {})
        : names_(std::move(names)), answers_(std::move(answers)) {
        rig.machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        rig.machine.dos().set_native(true);
        // Received files land in the working directory, so it is set to the temporary folder,
        // where the tests look for them.
        rig.machine.dos().change_directory(tmp.path().string());
        peer = &rig.attach(std::make_unique<ScriptedPeer>());
        peer->on_other = [](ScriptedPeer& p, std::uint8_t b) {
            // The probe is a single byte outside any frame, so it arrives here and not in
            // on_frame.
            if (b == 0x05) p.send({kAckByte});  // the probe
        };
        peer->on_frame = [this](ScriptedPeer& p, const Bytes& f) { answer(p, f); };
    }

    int run(const std::vector<std::string>& args) {
        // The program directory and the working directory are the same temporary folder, so the
        // log and the received files end up side by side.
        const std::string dir = tmp.prefix();
        return pc::run(
            rig.machine,
            [&](pc::Machine& m, const std::vector<std::string>& a) {
            return program_main(m, a, ProgramPaths{dir, working_directory(m.dos())});
            },
            args);
    }
    std::string screen() { return rig.machine.console().output(); }
    std::vector<std::string> fetched;  // names asked for with "R"

    // Declared before the rig, so it is destroyed after it: the folder outlives the machine that
    // works in it.
    ostrxfr_test::TempDir tmp;
    link_test::LinkRig rig;
    ScriptedPeer* peer = nullptr;

private:
    // One directory entry of 23 bytes. At most 12 characters of the name are copied, so byte 12
    // stays zero and ends even the longest name.
    static Bytes entry(const std::string& name, std::uint32_t size) {
        Bytes e(23, 0);
        for (std::size_t i = 0; i < name.size() && i < 12; ++i) e[i] = static_cast<std::uint8_t>(name[i]);
        // The size goes in bytes 13 to 16, low byte first. FIRST.TXT has 20 bytes of content, so
        // byte 13 is 20 and the other three are 0.
        for (int i = 0; i < 4; ++i) e[13 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
        e[17] = 0x20;
        e[22] = ' ';
        return e;
    }
    // Made from the name, so a test can tell which file the data came from, and the listed size
    // always agrees with what is served.
    static std::string content_of(const std::string& name) { return "content of " + name; }

    // Two states: waiting for a request, or serving the blocks of an accepted "R". The order
    // matters: silence is checked before the acknowledgement, so a silent handheld does not even
    // confirm a frame.
    void answer(ScriptedPeer& p, const Bytes& f) {
        if (silent_) return;
        p.send({kAckByte});
        if (f.empty()) return;
        // While content is being served, a frame is not read as a command. Block 0 is the content
        // and block 1 is empty, which marks the end. The next frame, or one that is not 0x00, only
        // returns to waiting for requests.
        if (sending_) {
            // The PC asks for the next block (0x00) or gives up (0xFF).
            if (f != Bytes{0x00} || block_ > 1) {
                sending_ = false;
                return;
            }
            const std::string data = block_++ == 0 ? content_of(current_) : std::string();
            p.send(frame_bytes(Bytes(data.begin(), data.end())));
            return;
        }
        switch (f[0]) {
        case 'G': p.send(frame_bytes({'C', ':', '\\', 0})); break;
        case 'F': p.send(frame_bytes({0, 0, 1, 0})); break;
        case 'L': p.send(frame_bytes({'C', 0})); break;
        // Count and listing come from the same vector, so the number announced here matches the
        // frames sent for 'D'.
        case 'C': p.send(frame_bytes(le16(static_cast<std::uint16_t>(names_.size())))); break;
        case 'D':
            for (const std::string& n : names_)
                p.send(frame_bytes(entry(n, static_cast<std::uint32_t>(content_of(n).size()))));
            break;
        case 'R': {
            // The name lies between the command letter and one closing byte, and both are cut off.
            current_.assign(f.begin() + 1, f.end() - 1);
            fetched.push_back(current_);
            const auto it = answers_.find(current_);
            // A name without an entry gets the default Answer and is served normally.
            const Answer a = it != answers_.end() ? it->second : Answer{};
            p.send(frame_bytes({a.status}));
            // Set after the status frame is sent, so they govern the next frame. When both are
            // set, silence wins because answer() checks it first.
            sending_ = a.status == 0;
            silent_ = a.silent;
            block_ = 0;
            break;
        }
        default: break;
        }
    }

    std::vector<std::string> names_;
    std::map<std::string, Answer> answers_;
    bool sending_ = false, silent_ = false;
    // Number of blocks already sent for the current file, reset by each "R".
    int block_ = 0;
    std::string current_;
};

TEST(HandheldNames, ThoseThatCannotBeFilesHereAreSkippedAndTheBatchGoesOn) {
    // Twenty names, each breaking the 8.3 form or holding a character not accepted here: blanks, a
    // second dot, a missing part, too many letters, control bytes, wildcards, path separators, a
    // plus sign.
    const std::vector<std::string> bad = {" LEAD.TXT",  "TRAIL .TXT", "A B.TXT",      "TWO..DOTS", "A.B.C",
                                          ".HIDDEN",    "NOEXT.",     "LONGBASENAME", "A.LONG",    "A\x01.TXT",
                                          "TAB\tX.TXT", "A\x7F.TXT",  "\x1B[2J.TXT",  "*.TXT",     "A?.TXT",
                                          "CON:.TXT",   "A/B.TXT",    "A\\B.TXT",     "..",        "A+B.TXT"};
    // A good name on each side of the bad ones shows that the batch starts and also carries on to
    // its end.
    std::vector<std::string> listed = {"FIRST.TXT"};
    listed.insert(listed.end(), bad.begin(), bad.end());
    listed.push_back("LAST.TXT");
    ScriptedRun h(listed);
    EXPECT_EQ(h.run({"/RX=*.*"}), 30);
    // The bad names are dropped on the PC's side: they are never asked for with "R".
    EXPECT_EQ(h.fetched, (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"}));
    EXPECT_EQ(ostrxfr_test::read_file(h.tmp.path() / "FIRST.TXT"), "content of FIRST.TXT");
    EXPECT_EQ(ostrxfr_test::read_file(h.tmp.path() / "LAST.TXT"), "content of LAST.TXT");
    const std::string screen = h.screen();
    std::size_t warnings = 0;
    // The ++at steps off the start of the last hit, without which find would return the same place
    // for ever.
    for (std::size_t at = 0; (at = screen.find("WARNING: Receive - ", at)) != std::string::npos; ++at) ++warnings;
    EXPECT_EQ(warnings, bad.size()) << screen;
    EXPECT_NE(screen.find("WARNING: Receive - A B.TXT skipped: not an 8.3 name, which cannot be a file here.\n"),
              std::string::npos)
        << screen;
    // Control bytes are shown as '?'.
    EXPECT_NE(screen.find("WARNING: Receive - ?[2J.TXT skipped: "), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\x1B'), std::string::npos);
    EXPECT_NE(screen.find("Files sent 0, received 2, skipped 20;"), std::string::npos) << screen;
}

TEST(HandheldRefusals, EachStatusGetsItsTextAndCodeAndNothingOfThePcs) {
    struct Case {
        std::uint8_t status;
        const char* line;
        int code;
    };
    // The exit code does not follow from the status by a formula: 1 gives 10, but 3 gives 23. That
    // is why each pair is listed.
    const Case cases[] = {
        {1, "ERROR: Receive - Unable to open file.", 10},        {2, "ERROR: Receive - Unable to read file.", 11},
        {3, "ERROR: Receive - Insufficient remote memory.", 23}, {4, "ERROR: Receive - Insufficient Memory.", 9},
        {5, "ERROR: Receive - Communications Failure.", 12},     {6, "ERROR: Receive - Unable to write file.", 24},
        {7, "ERROR: Receive - User pressed ESC.", 22},           {9, "ERROR: Receive - General Failure.", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        // B.TXT is listed too but never fetched: a refusal by the handheld ends the batch, whereas
        // an unusable name is only skipped.
        ScriptedRun h({"A.TXT", "B.TXT"}, {{"A.TXT", Answer{c.status}}});
        // The earlier copy must survive a refused receive, so the program may not empty or remove
        // it before the file is granted.
        ostrxfr_test::write_file(h.tmp.path() / "A.TXT", "the old copy");
        EXPECT_EQ(h.run({"/RX=*.*"}), c.code);
        // (A blank over the spinner and a backspace end the line on the screen.)
        EXPECT_NE(h.screen().find(std::string("Receive A.TXT \n") + c.line + " \b\n"), std::string::npos) << h.screen();
        EXPECT_EQ(h.fetched, std::vector<std::string>{"A.TXT"});
        EXPECT_EQ(ostrxfr_test::read_file(h.tmp.path() / "A.TXT"), "the old copy");
    }
}

// The request is accepted with status 0 and no block follows. Text and code 12 match the
// handheld's own status 5, but the cause in brackets is added because the PC found this failure
// itself.
TEST(HandheldRefusals, AHandheldThatFallsSilentFailsWithTheCause) {
    ScriptedRun h({"A.TXT"}, {{"A.TXT", Answer{0, true}}});
    EXPECT_EQ(h.run({"/RX=A.TXT"}), 12);
    const std::string line = "ERROR: Receive - Communications Failure (no answer for 3 s after 5 tries).";
    EXPECT_NE(h.screen().find(line + " \b\n"), std::string::npos) << h.screen();
    // In the log the same line is indented by two blanks and ends in CR LF.
    EXPECT_NE(ostrxfr_test::read_file(h.tmp.path() / "OSTRXFR.LOG").find("  " + line + "\r\n"), std::string::npos);
    // The accepted request must leave no empty or partial file behind.
    EXPECT_FALSE(fs::exists(h.tmp.path() / "A.TXT"));
}

}  // namespace
}  // namespace ostrxfr
