// The simulated handheld on its own: frames fed straight in, answers read straight out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "peers/olnk/olnk_files.h"
#include "peers/olnk/olnk_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace peers::olnk;
using Bytes = std::vector<std::uint8_t>;

// Plays the PC against a simulated handheld, byte by byte and on a clock of its own. Harness is at
// once the sink for what the peer writes and the source of the time: feed() hands bytes in,
// advance() runs the peer's wake-ups, and ask() combines both into one acknowledged exchange.
// Tests that need a lost or replaced ACK call feed() themselves. A TempDir is declared ahead of
// the Harness using it, so the peer is destroyed while its folder still exists.
constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kEnq = 0x05, kEot = 0x04;

class TempDir {
public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "olnk-peer-XXXXXX").string();
        // mkdtemp writes the real name over the X's in t, so the path is taken after the call; on
        // failure path_ stays empty.
        if (::mkdtemp(t.data())) path_ = t;
    }
    ~TempDir() {
        // The error_code form reports a failed removal in ec instead of throwing out of a
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Wraps data as the start byte 0x02, the length low byte first, the data, then the data's sum
// modulo 256. {'G'} becomes 02 01 00 47 47, and empty data 02 00 00 00. The length has 16 bits, so
// data must stay under 65536 bytes.
Bytes frame(const Bytes& data) {
    Bytes f = {0x02, static_cast<std::uint8_t>(data.size() & 0xFF), static_cast<std::uint8_t>(data.size() >> 8)};
    std::uint8_t sum = 0;
    for (auto b : data) {
        f.push_back(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    f.push_back(sum);
    return f;
}

// Puts the text behind the command letter and closes it with a zero byte: 'S' with "DOCS" gives 53
// 44 4F 43 53 00. Commands that carry no text are passed as bare bytes instead.
Bytes request(char letter, std::string_view text) {
    std::string s(1, letter);
    s.append(text);
    Bytes d(s.begin(), s.end());
    d.push_back(0);
    return d;
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line of a test runs.
void write_file(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }
// A file that can't be opened reads as "", the same as an empty one.
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The peer with its output captured; time moves only when the test says.
class Harness : public pc::PeerOutput {
public:
    // Attaching waits for the constructor body because out and format are declared after peer and
    // don't exist while peer is being built; the peer sets its line format during this step.
    explicit Harness(OlnkConfig config) : peer(std::move(config)) { peer.attach(*this); }
    void write(std::span<const std::uint8_t> bytes) override { out.insert(out.end(), bytes.begin(), bytes.end()); }
    std::size_t pending() const override { return 0; }
    void set_modem_outputs(bool, bool) override {}
    void set_format(const pc::LineFormat& f) override { format = f; }

    // Feeds bytes a character time apart, then lets the output drain.
    void feed(const Bytes& bytes) {
        // now doesn't move in this loop: the bytes go in one call each but share one timestamp.
        // Pauses on the line have to come from advance().
        for (std::uint8_t b : bytes) {
            peer.on_bytes(std::span<const std::uint8_t>(&b, 1), now);
            wake();
        }
        peer.on_output_drained(now);
    }
    // Runs time on to `ms`, waking the peer when it asked.
    void advance(std::int64_t ms) {
        // With now at 1000, advance(2500) and a wake-up due at 3000, the peer is woken at 3000 and
        // the clock ends at 3500. The loop ends once the peer has no wake-up left or its next one
        // lies beyond the limit.
        const std::int64_t until = now + ms;
        while (auto w = peer.next_wakeup()) {
            if (*w > until) break;
            // An overdue wake-up runs at the present time; the clock must not go back.
            now = std::max(now, *w);
            peer.on_wakeup(now);
        }
        now = until;
    }
    // A request and the reply data it brought (the peer's ACK first).
    std::optional<Bytes> ask(const Bytes& data) {
        out.clear();
        feed(frame(data));
        advance(5);
        // nullopt means no leading ACK, which differs from an ACK with empty reply data.
        if (out.empty() || out[0] != kAck) return std::nullopt;
        Bytes reply;
        // Cuts off the ACK, the three header bytes and the final sum: 06 02 04 00 43 3A 5C 00 D9
        // leaves 43 3A 5C 00. Five bytes is the ACK with an empty frame, the shortest output for
        // which this range is valid. Header and sum aren't checked here.
        if (out.size() >= 5) reply.assign(out.begin() + 4, out.end() - 1);
        // Acknowledges the reply so the exchange is closed before the next request; without it the
        // peer would still be owed an ACK.
        feed({kAck});
        return reply;
    }
    void wake() {
        if (auto w = peer.next_wakeup(); w && *w <= now) peer.on_wakeup(now);
    }

    OlnkPeer peer;
    Bytes out;
    pc::LineFormat format;
    std::int64_t now = 1000;
};

OlnkConfig config_for(const fs::path& root) {
    OlnkConfig c;
    c.root = root.string();
    c.start_local_seconds = 946684800;
    return c;
}

TEST(OlnkDrives, FolderItselfIsDriveCUnlessItHasLetterFolders) {
    TempDir plain, lettered;
    fs::create_directories(lettered.path() / "A");
    fs::create_directories(lettered.path() / "D");
    fs::create_directories(lettered.path() / "notadrive");
    EXPECT_EQ(Drives(plain.path().string()).letters(), "C");
    Drives d(lettered.path().string());
    EXPECT_EQ(d.letters(), "AD");
    EXPECT_EQ(d.path_text(d.current()), "A:\\");
}

TEST(OlnkDrives, PathsNeverClimbAboveTheDriveRoot) {
    struct Case {
        const char* path;
        std::vector<std::string> start;
        std::optional<std::vector<std::string>> result;
    };
    // An empty vector is the drive root, a valid result, while nullopt is a refusal. "SUB\..\.."
    // goes down one level and up two, so it is refused although it starts inside. A leading
    // backslash drops the start folder, and names come back in upper case.
    const std::vector<Case> cases = {
        {"SUB", {}, std::vector<std::string>{"SUB"}},
        {"sub\\deep", {}, std::vector<std::string>{"SUB", "DEEP"}},
        {"..", {"SUB"}, std::vector<std::string>{}},
        {"..", {}, std::nullopt},
        {"SUB\\..\\..", {}, std::nullopt},
        {"\\X", {"SUB"}, std::vector<std::string>{"X"}},
        {".\\X", {"SUB"}, std::vector<std::string>{"SUB", "X"}},
        {"LongDirectoryName", {}, std::nullopt},
        {"A\x01", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(apply_components(c.start, parse_dos_path(c.path, false)), c.result);
    }
    EXPECT_EQ(dos_name_of("readme.txt"), std::optional<std::string>("README.TXT"));
    EXPECT_FALSE(dos_name_of(".profile"));
    EXPECT_FALSE(dos_name_of("a.tar.gz"));
}

TEST(OlnkPeer, ProbeIsAnsweredOnlyWhenTheEnqStandsAlone) {
    TempDir root;
    Harness h(config_for(root.path()));
    EXPECT_EQ(h.format.baud, 38400u);
    h.feed({kEnq});
    h.advance(10);
    EXPECT_EQ(h.out, Bytes{kAck});
    // A 0x05 in the middle of a stream (its start byte lost) is no probe.
    h.out.clear();
    // A second of silence keeps the first probe apart from the stream that follows.
    h.advance(1000);
    h.feed({0x33, 0x05, 0x41, 0x42});
    h.advance(10);
    EXPECT_TRUE(h.out.empty());
    EXPECT_EQ(h.peer.stats().probes, 1u);
}

TEST(OlnkPeer, BadChecksumIsNakedAndStalledFrameToo) {
    TempDir root;
    Harness h(config_for(root.path()));
    Bytes f = frame({'G'});
    // Flipping every bit can't leave the sum right: 0x47 becomes 0xB8.
    f.back() ^= 0xFF;
    h.feed(f);
    EXPECT_EQ(h.out, Bytes{kNak});
    h.out.clear();
    Bytes partial = frame({'G'});
    partial.pop_back();
    h.feed(partial);
    EXPECT_TRUE(h.out.empty());
    // Four of the frame's five bytes have arrived, so the NAK has to come from a wake-up, not from
    // a byte.
    h.advance(2500);
    EXPECT_EQ(h.out, Bytes{kNak});
}

TEST(OlnkPeer, RepliesFollowTheCommandTable) {
    TempDir root;
    fs::create_directories(root.path() / "C" / "DOCS");
    fs::create_directories(root.path() / "D");
    write_file(root.path() / "C" / "ONE.TXT", "1");
    Harness h(config_for(root.path()));
    EXPECT_EQ(h.ask({'G'}), Bytes({'C', ':', '\\', 0}));
    EXPECT_EQ(h.ask({'L'}), Bytes({'C', 'D', 0}));
    EXPECT_EQ(h.ask(request('C', "*.*")), Bytes({2, 0}));
    EXPECT_EQ(h.ask(request('S', "DOCS")), Bytes({0, 0}));
    EXPECT_EQ(h.ask(request('S', "NOWHERE")), Bytes({3, 0}));
    EXPECT_EQ(h.ask({'X', 4}), Bytes{0});
    EXPECT_EQ(h.ask({'X', 1}), Bytes{15});
    // Day, month, then the year high byte first: 0x07CF is 1999. The next request, 30 February
    // 2000 (0x07D0), is refused and must leave this date standing, as the checks below confirm.
    EXPECT_EQ(h.ask({'Y', 31, 12, 0x07, 0xCF}), Bytes({0, 0}));
    EXPECT_EQ(h.ask({'Y', 30, 2, 0x07, 0xD0}), Bytes({1, 0}));
    EXPECT_EQ(h.ask({'Z', 23, 59, 0}), Bytes({0, 0}));
    EXPECT_EQ(h.ask({'Z', 24, 0, 0}), Bytes({1, 0}));
    std::tm tm{};
    std::time_t t = static_cast<std::time_t>(h.peer.local_seconds(h.now));
    // local_seconds is already local time, so gmtime_r splits it without adding the host's zone
    // offset.
    gmtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1999);
    EXPECT_EQ(tm.tm_mon + 1, 12);
    EXPECT_EQ(tm.tm_mday, 31);
    EXPECT_EQ(tm.tm_hour, 23);
    EXPECT_EQ(h.ask({'Q'}), Bytes{});
    EXPECT_TRUE(h.peer.has_quit());
}

TEST(OlnkPeer, IncomingFileNeverLandsOutsideTheFolder) {
    TempDir base;
    // The root lies one level down, so a file that climbed out would land in base, where the test
    // can look for it and TempDir removes it.
    const fs::path root = base.path() / "root";
    fs::create_directories(root / "SUB");
    // "ESCAPE\EVIL.TXT" has no ".." in it; it leaves the root only through this link.
    fs::create_directory_symlink(base.path(), root / "ESCAPE");
    for (const char* name : {"..\\EVIL.TXT", "\\..\\EVIL.TXT", "ESCAPE\\EVIL.TXT", "SUB\\..\\..\\EVIL.TXT",
                             "/tmp/EVIL.TXT", "LongFileName.txt", "EV*L.TXT", ""}) {
        SCOPED_TRACE(name);
        Harness h(config_for(root));
        EXPECT_EQ(h.ask(request('T', name)), Bytes{1});
    }
    EXPECT_FALSE(fs::exists(base.path() / "EVIL.TXT"));
    // Inside, by a path: accepted.
    Harness h(config_for(root));
    EXPECT_EQ(h.ask(request('T', "SUB\\IN.TXT")), Bytes{0});
    EXPECT_EQ(h.ask({'h', 'i'}), Bytes{0});
    // An empty frame ends the file; the ACK that ask() then sends lets it take its final name.
    EXPECT_EQ(h.ask({}), Bytes{0});
    EXPECT_EQ(read_file(root / "SUB" / "IN.TXT"), "hi");
}

TEST(OlnkPeer, RepeatedRequestAfterALostAckIsAnsweredAgainNotRunAgain) {
    TempDir root;
    write_file(root.path() / "GONE.TXT", "x");
    Harness h(config_for(root.path()));
    // feed() rather than ask(), which would acknowledge the reply and leave nothing to repeat.
    h.feed(frame(request('U', "GONE.TXT")));
    ASSERT_FALSE(h.out.empty());
    EXPECT_FALSE(fs::exists(root.path() / "GONE.TXT"));
    // The PC never saw our ACK: about 3 s after our reply it sends the request again.
    h.out.clear();
    h.advance(3000);
    h.feed(frame(request('U', "GONE.TXT")));
    Bytes expected = {kAck};
    // Status 0 again although the file is already gone: running the deletion a second time would
    // give 2, as the last step shows.
    Bytes reply = frame({0, 0});
    expected.insert(expected.end(), reply.begin(), reply.end());
    EXPECT_EQ(h.out, expected);
    EXPECT_EQ(h.peer.stats().repeats_detected, 1u);
    // Right after a reply the same request is a new one (the PC took the reply, its ACK got lost).
    h.out.clear();
    // No time has passed since the reply, and that is what sets this request apart from the repeat
    // 3 s later.
    h.feed(frame(request('U', "GONE.TXT")));
    expected = {kAck};
    reply = frame({2, 0});
    expected.insert(expected.end(), reply.begin(), reply.end());
    EXPECT_EQ(h.out, expected);
}

TEST(OlnkPeer, EotAfterTheFinalStatusDiscardsTheFile) {
    TempDir root;
    write_file(root.path() / "KEEP.TXT", "old");
    Harness h(config_for(root.path()));
    EXPECT_EQ(h.ask(request('T', "KEEP.TXT")), Bytes{0});
    EXPECT_EQ(h.ask({'n', 'e', 'w'}), Bytes{0});
    h.out.clear();
    // ask() would send an ACK after the status and so complete the transfer; here EOT takes its
    // place.
    h.feed(frame({}));
    h.feed({kEot});
    EXPECT_EQ(read_file(root.path() / "KEEP.TXT"), "old");
    std::size_t count = 0;
    for (auto& e : fs::directory_iterator(root.path())) (void)e, ++count;
    // One entry means the old file alone: no part file is left beside it.
    EXPECT_EQ(count, 1u);
}

TEST(OlnkPeer, LoaderStoresTheImageAfterSilence) {
    TempDir root;
    OlnkConfig c = config_for(root.path());
    c.loader = true;
    Harness h(c);
    EXPECT_EQ(h.format.baud, 2400u);
    // 0x02 and 0x05 are plain image bytes here, so neither may start a frame or bring an answer.
    h.feed({1, 2, 3, 0x02, 0x05});
    EXPECT_TRUE(h.out.empty());
    h.advance(2500);
    EXPECT_TRUE(h.peer.image_stored());
    EXPECT_EQ(read_file(root.path() / "LOADED.BIN"), std::string("\x01\x02\x03\x02\x05", 5));
    EXPECT_EQ(h.format.baud, 38400u);
}

TEST(OlnkPeer, LoaderLeavesThePcsProbesOutOfTheImage) {
    // The PC probes a loader with lone ENQs a second apart (a probe, then the search at every
    // speed), before the download and right after it (a connect tried too soon); the image
    // itself may begin and end with 0x05.
    const Bytes image = {kEnq, 1, 2, kEnq, 3, kEnq};
    for (int probes_after : {0, 2, 7}) {
        SCOPED_TRACE(probes_after);
        TempDir root;
        OlnkConfig c = config_for(root.path());
        c.loader = true;
        Harness h(c);
        for (int i = 0; i < 3; ++i) {
            h.feed({kEnq});
            h.advance(1000);
        }
        // The image's own ENQs share a timestamp with their neighbours, whereas each probe has
        // silence around it; that is how the two can be told apart.
        h.feed(image);
        h.advance(100);
        for (int i = 0; i < probes_after; ++i) {
            // Counted from the image, these probes come at 100, 1100, 2100 ms and so on. Storing
            // is due at 2000, so the third is the first to be answered, and the earlier two must
            // not put the storing off.
            h.feed({kEnq});
            h.advance(1000);
        }
        h.advance(2500);
        ASSERT_TRUE(h.peer.image_stored());
        EXPECT_EQ(read_file(root.path() / "LOADED.BIN"), std::string(image.begin(), image.end()));
        // Stored 2 s after the image: the link software answers the probes that come later.
        EXPECT_EQ(!h.out.empty(), probes_after > 2);
    }
}

TEST(OlnkPeer, FileComingInWhenTheHandheldStopsIsNotLeftBehind) {
    TempDir root;
    {
        // The inner scope destroys the peer before the folder is checked; its going away is what
        // removes the part file.
        Harness h(config_for(root.path()));
        EXPECT_EQ(h.ask(request('T', "NEW.TXT")), Bytes{0});
        EXPECT_EQ(h.ask({'h', 'a', 'l', 'f'}), Bytes{0});
        EXPECT_FALSE(fs::is_empty(root.path()));  // the part file
    }
    EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST(OlnkPeer, AFrameADeadPcLeftHalfSentEndsInTimeAndTheNextSessionIsAnswered) {
    // The PC was killed 100 bytes into a block of a file coming in; a new session probes
    // once a second (a probe, then the search at every speed), or nothing comes at all.
    for (bool probes : {true, false}) {
        SCOPED_TRACE(probes ? "probes a second apart" : "silence");
        TempDir root;
        Harness h(config_for(root.path()));
        EXPECT_EQ(h.ask(request('T', "NEW.TXT")), Bytes{0});
        Bytes block = frame(Bytes(256, 'x'));
        // The whole frame is 260 bytes (3 of header, 256 of data, the sum); 97 data bytes get
        // through and the peer waits for the rest.
        block.resize(100);
        h.out.clear();
        h.feed(block);
        const std::int64_t killed = h.now;
        std::optional<std::int64_t> answered;
        for (int i = 0; i < 6 && !answered; ++i) {
            h.advance(1000);
            if (!probes) continue;
            h.out.clear();
            h.feed({kEnq});
            h.advance(50);
            // The last byte is judged because a NAK for the abandoned frame may come before the
            // ACK.
            if (!h.out.empty() && h.out.back() == kAck) answered = h.now - killed;
        }
        if (probes) {
            // The frame's time (1.5 times its line time and 2 s) is over by the third probe.
            ASSERT_TRUE(answered.has_value());
            // At 38400 baud and ten bits a byte, 260 bytes take about 68 ms, so the frame's time
            // is over after some 2100 ms. Probes go out at 1000, 2050 and 3100 ms; the second
            // still falls inside the frame, and the third is seen answered at 3150.
            EXPECT_LE(*answered, 3200);
        } else {
            h.advance(5000);
        }
        // The peer is still alive here, so the file has to go with the timeout and not with the
        // destructor.
        EXPECT_TRUE(fs::is_empty(root.path())) << "the part file goes with the abandoned transfer";
    }
}

TEST(OlnkFaults, ListParses) {
    auto f = parse_fault_list("drop=0.01,corrupt=0.005,seed=9");
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->drop, 0.01);
    EXPECT_DOUBLE_EQ(f->corrupt, 0.005);
    EXPECT_EQ(f->seed, 9u);
    // In turn: no value, not a number, a probability above 1, an unknown name, a seed with a sign
    // and trailing junk, and an empty last item. A wholly empty list is accepted all the same.
    for (const char* bad : {"drop", "drop=x", "drop=2", "loss=0.1", "seed=-1x", "drop=0.1,"})
        EXPECT_FALSE(parse_fault_list(bad)) << bad;
    EXPECT_TRUE(parse_fault_list(""));
}

}  // namespace
