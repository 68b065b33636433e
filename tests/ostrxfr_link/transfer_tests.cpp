// File transfers against the simulated handheld over a null modem on the virtual clock.
#include <gtest/gtest.h>

#include "pc/dos_names.h"
#include "pc/host/posix_files.h"
#include "transfer_rig.h"

namespace {

using namespace link_test;
using namespace ostrxfr;
using Bytes = std::vector<std::uint8_t>;

const pc::KeyPress kEscKey{0x1B, 0x01};

// Opens the link in a run and returns what `op` gives.
template <class Op>
std::int16_t run_opened(LinkRig& rig, Op op) {
    // The -1 stays if the run ends before `op` returns, so a test then compares -1 with the code
    // it expects.
    std::int16_t result = -1;
    rig.run([&] {
        rig.open();
        result = op();
    });
    return result;
}

// A handheld that takes every frame and answers it with a one-byte frame.
ScriptedPeer& answering_peer(LinkRig& rig, std::uint8_t answer) {
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    // `answer` is captured by value because the callback runs long after this function has
    // returned. The acknowledgement settles the frame just taken; the answer then follows as a
    // frame of its own, which the PC has to acknowledge in turn.
    peer.on_frame = [answer](ScriptedPeer& p, const Bytes&) {
        p.send({kAck});
        p.send(frame_bytes({answer}));
    };
    return peer;
}

// Lengths of the data frames the handheld took after the "T" request.
std::vector<std::size_t> block_lengths(const peers::olnk::OlnkStats& stats) {
    std::vector<std::size_t> out;
    // Starts at 1 because requests[0] is the "T" request itself. With no requests at all the loop
    // does not run and the result is empty.
    for (std::size_t i = 1; i < stats.requests.size(); ++i) out.push_back(stats.requests[i].size());
    return out;
}

TEST(SendFile, BlocksFollowTheFileSize) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> blocks;
    };
    // Blocks hold up to 256 bytes and an empty frame closes the file: 600 gives 256 + 256 + 88,
    // then 0. A size that is an exact multiple still gets the closing frame (256 gives 256, 0),
    // and an empty file is that frame alone.
    for (const Case& c : {Case{0, {0}}, Case{256, {256, 0}}, Case{257, {256, 1, 0}}, Case{600, {256, 256, 88, 0}}}) {
        SCOPED_TRACE(c.size);
        TransferRig rig;
        const Bytes data = random_bytes(c.size, c.size);
        write_host_file(rig.pc_dir.path() / "DATA.BIN", data);
        const std::int16_t result = run_opened(rig, [&] { return olink_send_file(rig.link, "DATA.BIN"); });
        EXPECT_EQ(result, kSendOk);
        const auto& requests = rig.peer->stats().requests;
        ASSERT_FALSE(requests.empty());
        // The length is given because the terminating NUL is part of the request: "T", eight
        // characters of name and the NUL make 10. Without it the string_view would stop before the
        // NUL.
        EXPECT_EQ(requests[0], bytes_of(std::string_view("TDATA.BIN\0", 10)));
        EXPECT_EQ(block_lengths(rig.peer->stats()), c.blocks);
        EXPECT_EQ(read_host_file(rig.handheld_dir.path() / "DATA.BIN"), data);
        // The whole folder is compared, so a temporary file left beside the finished copy fails
        // the test too.
        EXPECT_EQ(names_in(rig.handheld_dir.path()), std::vector<std::string>{"DATA.BIN"});
        EXPECT_EQ(read_host_file(rig.pc_dir.path() / "DATA.BIN"), data);
    }
}

TEST(SendFile, EscBeforeTheFirstBlockSendsTheEmptyFrameAndAnswersEot) {
    // With false the rig is given its peer by the test itself, here the scripted one, which shows
    // the raw frames and bytes the PC sends.
    TransferRig rig({}, false);
    write_host_file(rig.pc_dir.path() / "A.TXT", Bytes(1000, 'a'));
    auto& peer = answering_peer(rig, 0);
    const std::int16_t result = run_opened(rig, [&] {
        // Pushed after the link is open and before the send starts, so the key is already waiting
        // when the transfer first looks at the keyboard.
        rig.machine.keyboard().push(kEscKey);
        return olink_send_file(rig.link, "A.TXT");
    });
    EXPECT_EQ(result, kSendEsc);
    // The name request and the empty frame, no data: without ESC the 1000 bytes would go out as
    // 256, 256, 256, 232 and 0. This is an ASSERT because the lines below index the frames.
    ASSERT_EQ(peer.frames.size(), 2u);
    EXPECT_EQ(peer.frames[0], bytes_of(std::string_view("TA.TXT\0", 7)));
    EXPECT_TRUE(peer.frames[1].empty());
    ASSERT_FALSE(peer.received.empty());
    EXPECT_EQ(peer.received.back(), kEot);
}

TEST(SendFile, EscAgainstTheHandheldKeepsNothingThere) {
    TransferRig rig;
    write_host_file(rig.pc_dir.path() / "A.TXT", Bytes(1000, 'a'));
    write_host_file(rig.handheld_dir.path() / "A.TXT", bytes_of("old"));
    const std::int16_t result = run_opened(rig, [&] {
        rig.machine.keyboard().push(kEscKey);
        return olink_send_file(rig.link, "A.TXT");
    });
    EXPECT_EQ(result, kSendEsc);
    // An empty frame straight after the request is also how a zero-byte file is sent, so the
    // frames alone do not tell the two apart. The old contents staying shows that the handheld
    // took this as an abort and did not store an empty file.
    EXPECT_EQ(read_host_file(rig.handheld_dir.path() / "A.TXT"), bytes_of("old"));
    EXPECT_EQ(names_in(rig.handheld_dir.path()), std::vector<std::string>{"A.TXT"});
}

TEST(SendFile, MissingLocalFileSendsNothing) {
    TransferRig rig;
    const std::int16_t result = run_opened(rig, [&] { return olink_send_file(rig.link, "NONE.TXT"); });
    EXPECT_EQ(result, kSendCannotOpen);
    // The local file is opened before the request goes out, so a missing one never starts a
    // transfer on the handheld.
    EXPECT_TRUE(rig.peer->stats().requests.empty());
}

TEST(ReceiveFile, ArrivesInBlocksAndReplacesTheOldCopy) {
    TransferRig rig;
    const Bytes data = random_bytes(3000, 7);
    write_host_file(rig.handheld_dir.path() / "GET.DAT", data);
    write_host_file(rig.pc_dir.path() / "GET.DAT", bytes_of("old copy"));
    const std::int16_t result = run_opened(rig, [&] { return olink_receive_file(rig.link, "GET.DAT"); });
    EXPECT_EQ(result, kReceiveOk);
    EXPECT_EQ(read_host_file(rig.pc_dir.path() / "GET.DAT"), data);
    EXPECT_EQ(names_in(rig.pc_dir.path()), std::vector<std::string>{"GET.DAT"});
    // "R", then a request per block (3), one for the end, and the closing answer.
    const auto& requests = rig.peer->stats().requests;
    ASSERT_EQ(requests.size(), 6u);
    // 0x00 asks the handheld to go on; the ESC test below finds 0xFF in the same place.
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i], Bytes{0x00});
}

TEST(ReceiveFile, RefusalLeavesTheLocalFileAlone) {
    // Run without and with an earlier local copy: a refusal must neither create a file nor touch
    // one that is there.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        TransferRig rig({}, false);
        const TempDir& dir = rig.pc_dir;
        if (existing) write_host_file(dir.path() / "B.TXT", bytes_of("mine"));
        auto& peer = answering_peer(rig, 2);
        const std::int16_t result = run_opened(rig, [&] { return olink_receive_file(rig.link, "B.TXT"); });
        // The handheld's status byte comes back unchanged as the result, here the 2 that the
        // scripted peer answers.
        EXPECT_EQ(result, 2);
        ASSERT_EQ(peer.frames.size(), 1u);
        if (existing) {
            EXPECT_EQ(read_host_file(dir.path() / "B.TXT"), bytes_of("mine"));
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"B.TXT"});
        } else {
            EXPECT_TRUE(names_in(dir.path()).empty());
        }
    }
}

TEST(ReceiveFile, EscDiscardsWhatCameAndSendsTheAbortRequest) {
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        TransferRig rig;
        write_host_file(rig.handheld_dir.path() / "BIG.DAT", random_bytes(5000, 3));
        if (existing) write_host_file(rig.pc_dir.path() / "BIG.DAT", bytes_of("mine"));
        const std::int16_t result = run_opened(rig, [&] {
            rig.machine.keyboard().push(kEscKey);
            return olink_receive_file(rig.link, "BIG.DAT");
        });
        EXPECT_EQ(result, kReceiveEsc);
        // ESC is read while the "R" is answered: the abort request comes instead of the first
        // block's.
        const auto& requests = rig.peer->stats().requests;
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1], Bytes{0xFF});
        if (existing) {
            EXPECT_EQ(read_host_file(rig.pc_dir.path() / "BIG.DAT"), bytes_of("mine"));
        }
        // Without an earlier copy the folder must be empty, so partial data left under any name
        // fails here.
        EXPECT_EQ(names_in(rig.pc_dir.path()),
                  existing ? std::vector<std::string>{"BIG.DAT"} : std::vector<std::string>{});
    }
}

TEST(ReceiveFile, MissingRemoteFileIsStatusOne) {
    TransferRig rig;
    const std::int16_t result = run_opened(rig, [&] { return olink_receive_file(rig.link, "NONE.TXT"); });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(names_in(rig.pc_dir.path()).empty());
}

TEST(ReceiveFile, NamesThatAreNotPlain83AreRefusedBeforeAnythingIsSent) {
    // Covers parent and absolute paths, both separators, a drive letter, a control character, a
    // base over 8 and an extension over 3 characters, two dots, an empty name, a wildcard and a
    // space. The escape in "A\x01.TXT" ends at the dot; a hex digit there would be read as part of
    // it.
    for (const char* name : {"..", "../EVIL.TXT", "SUB/X.TXT", "SUB\\X.TXT", "C:X.TXT", "/etc/passwd", "A\x01.TXT",
                             "TOOLONGNAME.TXT", "A.LONG", "A.B.C", "", ".", "*.TXT", "A B.TXT"}) {
        SCOPED_TRACE(name);
        TransferRig rig;
        const std::int16_t result = run_opened(rig, [&] { return olink_receive_file(rig.link, name); });
        EXPECT_EQ(result, kReceiveCannotOpen);
        EXPECT_TRUE(rig.peer->stats().requests.empty());
        EXPECT_TRUE(names_in(rig.pc_dir.path()).empty());
    }
    // The other side of the rule, checked on the name function alone: no extension, the full 8 and
    // 3 characters, lower case and some punctuation are accepted.
    for (const char* name : {"A", "README.TXT", "12345678.123", "x_y-z.d~t"}) EXPECT_TRUE(pc::is_83_name(name)) << name;
}

TEST(Transfers, OneMebibyteBothWays) {
    TransferRig rig;
    const Bytes up = random_bytes(1 << 20, 11), down = random_bytes(1 << 20, 12);
    write_host_file(rig.pc_dir.path() / "UP.BIN", up);
    write_host_file(rig.handheld_dir.path() / "DOWN.BIN", down);
    std::int16_t sent = -1, received = -1;
    // Both transfers share one run and one open, so the receive starts from the state in which the
    // send left the link.
    rig.run([&] {
        rig.open();
        sent = olink_send_file(rig.link, "UP.BIN");
        received = olink_receive_file(rig.link, "DOWN.BIN");
    });
    EXPECT_EQ(sent, kSendOk);
    EXPECT_EQ(received, kReceiveOk);
    EXPECT_TRUE(read_host_file(rig.handheld_dir.path() / "UP.BIN") == up);
    EXPECT_TRUE(read_host_file(rig.pc_dir.path() / "DOWN.BIN") == down);
}

// With faults on the line a transfer either arrives whole or says that it failed; the local
// copy is never left half-written.
void faulted_round_trip(const pc::FaultSettings& faults, std::size_t size, bool must_succeed) {
    TransferRig rig(faults);
    const Bytes up = random_bytes(size, 21), down = random_bytes(size, 22), old = bytes_of("previous");
    write_host_file(rig.pc_dir.path() / "UP.BIN", up);
    write_host_file(rig.handheld_dir.path() / "DOWN.BIN", down);
    // The earlier copy makes a failed receive visible: afterwards the file must hold either all of
    // the new data or exactly these old bytes.
    write_host_file(rig.pc_dir.path() / "DOWN.BIN", old);
    std::int16_t sent = -1, received = -1;
    rig.run([&] {
        rig.open();
        sent = olink_send_file(rig.link, "UP.BIN");
        // A failure leaves the handheld waiting out its own time-outs; a new session starts
        // with the probe, as the front end does.
        rig.settle(15000);
        olink_probe(rig.link);
        received = olink_receive_file(rig.link, "DOWN.BIN");
    });
    if (must_succeed) {
        EXPECT_EQ(sent, kSendOk);
        EXPECT_EQ(received, kReceiveOk);
        // Success proves something about retries only if the line really did damage. A change of
        // rate, size or seed that leaves a run without faults fails here.
        EXPECT_GT(rig.modem.counters().dropped + rig.modem.counters().corrupted, 0u);
    }
    EXPECT_TRUE(sent == kSendOk || sent == kSendLinkFailed || sent == kSendRemoteStatus) << sent;
    // A failed send says nothing certain about the handheld's copy: the file may be complete there
    // with only the last acknowledgement lost.
    if (sent == kSendOk) {
        EXPECT_TRUE(read_host_file(rig.handheld_dir.path() / "UP.BIN") == up);
    }
    EXPECT_TRUE(received == kReceiveOk || received == kReceiveLinkFailed) << received;
    EXPECT_TRUE(read_host_file(rig.pc_dir.path() / "DOWN.BIN") == (received == kReceiveOk ? down : old));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(names_in(rig.pc_dir.path()), (std::vector<std::string>{"DOWN.BIN", "UP.BIN"}));
}

// Rare enough that no frame meets two faults: the 8-bit sum cannot see two flips of one bit
// that cancel out, so with frequent faults a frame can pass with wrong data.
TEST(Transfers, RareFaultsAreCarriedThroughByRetries) {
    pc::FaultSettings faults;
    // Together with the drops this is 0.00006 per byte, so the 131072 bytes of file data in both
    // directions meet about eight faults.
    faults.corrupt = 0.00003;
    faults.drop = 0.00003;
    for (std::uint64_t seed : {1, 2, 3}) {
        SCOPED_TRACE(seed);
        faults.seed = seed;
        faulted_round_trip(faults, 64 * 1024, true);
    }
}

TEST(Transfers, HeavyFaultsArriveWholeOrFail) {
    pc::FaultSettings faults;
    faults.corrupt = 0.01;
    // With 0.015 faults per byte a 256-byte block meets nearly four on average and only about one
    // in fifty arrives untouched, so either outcome is accepted.
    faults.drop = 0.005;
    for (std::uint64_t seed : {1, 2}) {
        SCOPED_TRACE(seed);
        faults.seed = seed;
        faulted_round_trip(faults, 1 << 20, false);
    }
}

TEST(Download, ImageGoesOutRawAndTheLoaderStoresIt) {
    TransferRig rig({}, false);
    const TempDir& handheld = rig.handheld_dir;
    const Bytes image = random_bytes(10000, 5);
    write_host_file(rig.pc_dir.path() / "T16PX4.BIN", image);
    peers::olnk::OlnkConfig config;
    config.root = handheld.path().string();
    config.loader = true;
    auto& peer = rig.attach(std::make_unique<peers::olnk::OlnkPeer>(config));
    std::int16_t result = -1, missing = -1;
    rig.run([&] {
        // An ASSERT inside the lambda leaves only the lambda. The test goes on with both results
        // still -1, and the checks after the run then fail as well.
        ASSERT_EQ(olink_open(rig.link, 0x3F8, 4), 0);
        ASSERT_EQ(olink_set_speed(rig.link, 1, 0), 0);
        result = olink_download(rig.link, "T16PX4.BIN");
        missing = olink_download(rig.link, "NONE.BIN");
        // Lets virtual time pass after the last byte before the run ends; the checks below see
        // what the loader has stored by then.
        rig.settle(3000);
    });
    EXPECT_EQ(result, kDownloadOk);
    EXPECT_EQ(missing, kDownloadCannotOpen);
    EXPECT_TRUE(peer.image_stored());
    // The raw image carries no name request, so the copy is found under LOADED.BIN and not under
    // the PC's file name.
    EXPECT_TRUE(read_host_file(handheld.path() / "LOADED.BIN") == image);
}

}  // namespace
