// The link driver and frame layer against a scripted far end: bytes on the wire, attempts,
// time-outs, the probe, speeds, and what opening and closing leave behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "link_rig.h"
#include "pc/trace.h"

namespace {

using namespace link_test;
using namespace ostrxfr;
using Bytes = std::vector<std::uint8_t>;

// A far end that acknowledges every frame and answers it with `reply` (if any).
ScriptedPeer& answering(LinkRig& rig, std::function<std::optional<Bytes>(const Bytes&)> reply) {
    // The rig takes over the peer, so the reference returned here is good only as long as the rig
    // lives.
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    peer.on_frame = [reply](ScriptedPeer& p, const Bytes& f) {
        p.send({kAck});
        // Without a value from `reply` the frame is acknowledged and nothing follows. The ACK goes
        // out first because the PC waits for it before it looks for a reply.
        if (auto r = reply(f)) p.send(frame_bytes(*r));
    };
    return peer;
}

TEST(FrameLayer, RequestsTravelByteExact) {
    struct Case {
        const char* what;
        std::function<void(Olink&)> op;
        Bytes request;
        std::optional<Bytes> reply;
    };
    // A frame is the start byte 0x02, the payload's length low byte first, the payload and the low
    // byte of its sum. For "free space of C" the payload 0x46 0x02 gives the sum 0x48.
    const std::vector<Case> cases =
        {
            {"get path",
             [](Olink& l) {
        char path[kRemotePathSize];
        EXPECT_EQ(olink_get_path(l, path), 0);
        EXPECT_STREQ(path, "C:\\DATA");
             },
             {0x02, 0x01, 0x00, 0x47, 0x47},
             bytes_of(std::string_view("C:\\DATA\0", 8))},
            {"free space of C",
             [](Olink& l) { EXPECT_EQ(olink_free_space(l, 2), 0x12345678); },
             {0x02, 0x02, 0x00, 0x46, 0x02, 0x48},
             Bytes{0x78, 0x56, 0x34, 0x12}},
            {"date 31 Dec 1999",
             [](Olink& l) {
        // The year goes high byte first, unlike the length: 1999 is 0x07 0xCF. The payload adds up
        // to 0x15A, of which 0x5A is sent.
        ASSERT_EQ(l.machine.dos().set_date(1999, 12, 31), 0);
        EXPECT_EQ(olink_set_date(l), 0);
             },
             {0x02, 0x05, 0x00, 'Y', 31, 12, 0x07, 0xCF, 0x5A},
             Bytes{0, 0}},
                            {"count of nothing", [](Olink& l) { EXPECT_EQ(olink_dir(l, "*.XYZ", {}, 0), 0); },
                             frame_bytes(bytes_of(std::string_view("C*.XYZ\0", 7))), Bytes{0, 0}},
                            {"select drive D",
                             [](Olink& l) { EXPECT_EQ(olink_select_drive(l, 4), 15); },
                             {0x02, 0x02, 0x00, 'X', 4, 'X' + 4},
                             Bytes{15}},
                            };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so `received` holds the bytes of one exchange only.
        LinkRig rig;
        auto reply = c.reply;
        ScriptedPeer& peer = answering(rig, [reply](const Bytes&) { return reply; });
        EXPECT_EQ(rig.run([&] {
            rig.open();
            c.op(rig.link);
        }),
                  0);
        // The request, then the PC's ACK of the reply.
        EXPECT_EQ(peer.received, cat(c.request, {kAck}));
    }
}

TEST(FrameLayer, EmptyFrameAndQuit) {
    LinkRig rig;
    ScriptedPeer& peer = answering(rig, [](const Bytes&) { return std::nullopt; });
    rig.run([&] {
        rig.open();
        EXPECT_TRUE(send_frame(rig.link, {}));
        // With no payload the length and the sum are zero. This is checked before the quit below
        // adds its own bytes to `received`.
        EXPECT_EQ(peer.received, (Bytes{0x02, 0x00, 0x00, 0x00}));
        // Acknowledged, and still -1.
        EXPECT_EQ(olink_quit(rig.link), -1);
    });
    // `frames` keeps only the payloads, so the empty frame is entry 0 and the quit request entry
    // 1.
    EXPECT_EQ(peer.frames.size(), 2u);
    EXPECT_EQ(peer.frames[1], Bytes{'Q'});
}

TEST(FrameLayer, FiveNaksMakeFiveTransmissionsAndFail) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    peer.on_frame = [](ScriptedPeer& p, const Bytes&) { p.send({kNak}); };
    FrameResult ok;
    rig.run([&] {
        rig.open();
        ok = send_frame(rig.link, bytes_of("hello"));
    });
    EXPECT_FALSE(ok);
    // Five is the total, the first transmission included.
    EXPECT_EQ(peer.frames.size(), 5u);
    EXPECT_EQ(describe_failure(ok), "refused (NAK) 5 times");
}

TEST(FrameLayer, SilenceAfterAFrameIsAnAttemptToo) {
    LinkRig rig;
    // With no handler set, the peer records the frames and says nothing.
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    FrameResult ok;
    rig.run([&] {
        rig.open();
        ok = send_frame(rig.link, bytes_of("x"));
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(peer.frames.size(), 5u);
    // The bound takes 54 ticks for each wait rather than 55, because the first tick of a countdown
    // can come almost at once.
    EXPECT_EQ(describe_failure(ok), "no answer for 3 s after 5 tries");
    // Five waits of 55 ticks each.
    EXPECT_GE(rig.machine.now(), pc::tick_time(5 * 54));
}

TEST(FrameLayer, OtherBytesAfterAFrameRestartTheWait) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    // Junk every 2 s (under the 3 s wait) for 8 s, then the ACK.
    peer.on_frame = [](ScriptedPeer& p, const Bytes&) {
        // The junk arrives at 2, 4, 6 and 8 s and the ACK at 9 s. No gap reaches 3 s, but the
        // whole does, so a wait that was not restarted would have sent the frame again.
        for (int i = 1; i <= 4; ++i) p.send_at(p.now() + 2000 * i, {'?'});
        p.send_at(p.now() + 9000, {kAck});
    };
    FrameResult ok;
    rig.run([&] {
        rig.open();
        ok = send_frame(rig.link, bytes_of("data"));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(peer.frames.size(), 1u);
}

TEST(FrameLayer, OtherBytesWithoutEndStillEndTheWait) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    // Junk every second, for ever: each attempt ends at its ceiling of four answer waits.
    peer.on_frame = [](ScriptedPeer& p, const Bytes&) {
        // Each transmission brings 200 s of junk, far more than all five attempts may last, so the
        // quiet wait alone could not end any of them.
        for (int i = 1; i <= 200; ++i) p.send_at(p.now() + 1000 * i, {'?'});
    };
    FrameResult ok;
    rig.run([&] {
        rig.open();
        ok = send_frame(rig.link, bytes_of("data"));
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(peer.frames.size(), 5u);
    // The ten extra ticks for each attempt leave room for sending the frame and for the end of the
    // wait.
    EXPECT_LT(rig.machine.now(), pc::tick_time(5 * (kTicksAnswerCeiling + 10)));
}

TEST(FrameLayer, ReceiveSkipsGarbageBeforeStart) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    // The garbage includes the codes of NAK and ACK but no start byte, so none of it can be taken
    // for the beginning of a frame.
    peer.send_at(100, cat(Bytes{'x', 0x15, 0x06, 0xFF}, frame_bytes(bytes_of("hello"))));
    std::array<std::uint8_t, 16> room{};
    std::uint16_t length = 0;
    FrameResult ok;
    rig.run([&] {
        rig.open();
        ok = receive_frame(rig.link, room, length);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + length), bytes_of("hello"));
    // The skipped bytes draw no NAK; the only answer is the ACK of the frame.
    EXPECT_EQ(peer.received, Bytes{kAck});
}

TEST(FrameLayer, BadFramesAreNakedAndTheFifthFailsWithoutNak) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    Bytes bad = frame_bytes(bytes_of("abc"));
    // The last byte is the sum. For "abc" it is 0x26, and flipping the low bit makes it 0x27 while
    // the payload stays intact.
    bad.back() ^= 0x01;
    peer.send_at(100, bad);
    // Every NAK brings the same bad frame again, so four NAKs after the first frame make five
    // frames in all.
    peer.on_other = [bad](ScriptedPeer& p, std::uint8_t b) {
        if (b == kNak) p.send(bad);
    };
    std::array<std::uint8_t, 16> room{};
    std::uint16_t length = 0;
    FrameResult ok;
    rig.run([&] {
        rig.open();
        ok = receive_frame(rig.link, room, length);
    });
    EXPECT_FALSE(ok);
    // A failed receive leaves the length at 0.
    EXPECT_EQ(length, 0);
    // A NAK after the fifth bad frame would ask for a sixth that nobody is waiting to read.
    EXPECT_EQ(peer.received, (Bytes{kNak, kNak, kNak, kNak}));
    EXPECT_EQ(describe_failure(ok), "5 frames with a bad sum");
    // The link keeps the cause as well, for callers that get only a plain result code.
    EXPECT_EQ(describe_failure(rig.link.last_failure), "5 frames with a bad sum");
}

TEST(FrameLayer, BadFrameThenGoodOneIsTaken) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    Bytes bad = frame_bytes(bytes_of("abc"));
    bad.back() ^= 0x01;
    peer.send_at(100, bad);
    peer.on_other = [](ScriptedPeer& p, std::uint8_t b) {
        if (b == kNak) p.send(frame_bytes(bytes_of("abc")));
    };
    std::array<std::uint8_t, 16> room{};
    std::uint16_t length = 0;
    rig.run([&] {
        rig.open();
        EXPECT_TRUE(receive_frame(rig.link, room, length));
    });
    EXPECT_EQ(length, 3);
    // One NAK for the bad frame and one ACK for the good one: a bad attempt does not spoil the
    // receive.
    EXPECT_EQ(peer.received, (Bytes{kNak, kAck}));
}

TEST(FrameLayer, FrameLongerThanTheRoomIsABadAttemptNotAnOverrun) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    peer.send_at(100, frame_bytes(bytes_of("ABCDEFGHIJ")));
    peer.on_other = [](ScriptedPeer& p, std::uint8_t b) {
        if (b == kNak) p.send(frame_bytes(bytes_of("xyz")));
    };
    // Eight bytes of memory, of which the receiver is given the first four. The other four keep
    // the fill value unless something writes past the room.
    std::array<std::uint8_t, 8> memory;
    memory.fill(0xEE);
    std::span<std::uint8_t> room(memory.data(), 4);
    std::uint16_t length = 0;
    rig.run([&] {
        rig.open();
        EXPECT_TRUE(receive_frame(rig.link, room, length));
    });
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 3), bytes_of("xyz"));
    // Starts at 4, because index 3 is still inside the room and a refused frame may have left
    // something there.
    for (std::size_t i = 4; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xEE) << i;
    EXPECT_EQ(peer.received, (Bytes{kNak, kAck}));
}

TEST(FrameLayer, AFailedReceiveSaysWhyInWordsAndInTheTrace) {
    // What the far end sends first and after each NAK, and what the failure says.
    struct Case {
        const char* what;
        // Attempt 1 is what the far end sends unasked; each NAK it gets raises the number by one.
        // Empty bytes mean it stays silent.
        std::function<Bytes(int attempt)> answer;
        std::size_t min_length;
        const char* cause;
    };
    const Bytes bad_sum = [] {
        Bytes f = frame_bytes(bytes_of("abc"));
        f.back() ^= 0x01;
        return f;
    }();
    // The room is 4 bytes, so ten letters are too long, and the one-byte frame is too short only
    // because its case asks for at least 2. The cut-off frame announces three bytes and sends one.
    // In the last case one bad sum and four silent tries are counted apart.
    const std::vector<Case> cases =
        {
            {"silence", [](int) { return Bytes{}; }, 0, "no answer for 5 s after 5 tries"},
            {"too long", [](int) { return frame_bytes(bytes_of("ABCDEFGHIJ")); }, 0,
             "5 frames longer than the 4 bytes expected"},
            {"too short", [](int) { return frame_bytes({7}); }, 2, "5 frames shorter than their reply"},
            {"cut off",
             [](int) {
        return Bytes{kStx, 3, 0, 'a'};
             },
             0, "5 frames cut off part way"},
            {"a bad sum, then silence", [bad_sum](int attempt) { return attempt == 1 ? bad_sum : Bytes{}; }, 0,
             "1 frame with a bad sum, no answer for 5 s in 4 of 5 tries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkRig rig;
        // open_memstream allocates the buffer and sets both variables when the stream is flushed
        // or closed, so neither may be read before the fclose below.
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* trace = ::open_memstream(&text, &size);
        pc::TracingEndpoint traced(rig.modem.a(), rig.machine.clock(), trace);
        // The tracer takes the place of the modem's end at the UART, so it has to be installed
        // before the link is opened.
        rig.machine.install_uart(0, &traced);
        auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
        int attempt = 1;
        peer.send_at(100, c.answer(attempt));
        // The handler refers to `attempt` and `c` of this pass of the loop, which is enough
        // because the run ends before they do.
        peer.on_other = [&](ScriptedPeer& p, std::uint8_t b) {
            if (b == kNak) p.send(c.answer(++attempt));
        };
        std::array<std::uint8_t, 4> room{};
        std::uint16_t length = 0;
        FrameResult r;
        rig.run([&] {
            rig.open();
            r = receive_frame(rig.link, room, length, c.min_length);
        });
        // `traced` is destroyed before `rig`, so the UART must be given the modem's own end back
        // first, or it would be left pointing at a dead object.
        rig.machine.install_uart(0, &rig.modem.a());
        std::fclose(trace);
        const std::string traced_text(text, size);
        // The buffer belongs to the caller and is released once its text has been copied.
        std::free(text);
        EXPECT_FALSE(r);
        EXPECT_EQ(describe_failure(r), c.cause);
        EXPECT_EQ(describe_failure(rig.link.last_failure), c.cause);
        // The newline is part of what is searched for, so nothing may follow the cause on its
        // line.
        EXPECT_NE(traced_text.find(std::string("NOTE receive failed: ") + c.cause + "\n"), std::string::npos)
            << traced_text;
    }
}

TEST(FrameLayer, FinalFrameAnswersEotAndGivesUpWithoutStart) {
    {
        LinkRig rig;
        auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
        peer.send_at(100, frame_bytes({0}));
        std::array<std::uint8_t, 4> room{};
        // The start value 9 is neither of the lengths in question, so the 1 checked below must
        // come from the call.
        std::uint16_t length = 9;
        rig.run([&] {
            rig.open();
            EXPECT_TRUE(receive_final_frame(rig.link, room, length));
        });
        EXPECT_EQ(length, 1);
        // The last frame is answered with EOT where other frames get an ACK.
        EXPECT_EQ(peer.received, Bytes{kEot});
    }
    {
        LinkRig rig;
        auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
        std::array<std::uint8_t, 4> room{};
        std::uint16_t length = 9;
        rig.run([&] {
            rig.open();
            EXPECT_FALSE(receive_final_frame(rig.link, room, length));
        });
        EXPECT_TRUE(peer.received.empty());
        // 91 ticks are about 5 s. Staying under two such waits shows that the call gives up after
        // one, without the five tries of an ordinary receive.
        EXPECT_LT(rig.machine.now(), pc::tick_time(2 * 91));
    }
}

TEST(FrameLayer, ProbeLooksAtThreeBytes) {
    struct Case {
        int ack_position;
        std::int16_t result;
    };
    // An ACK as the first, second or third byte is found. With none at all, or one in fourth
    // place, the probe reports 4.
    for (Case c : {Case{0, 4}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 4}}) {
        SCOPED_TRACE(c.ack_position);
        LinkRig rig;
        auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
        peer.on_other = [c](ScriptedPeer& p, std::uint8_t b) {
            if (b != kEnq || c.ack_position == 0) return;
            // Position 3, for example, sends two letters and then the ACK.
            Bytes answer(static_cast<std::size_t>(c.ack_position - 1), 'z');
            answer.push_back(kAck);
            p.send(answer);
        };
        std::int16_t result = -1;
        rig.run([&] {
            rig.open();
            result = olink_probe(rig.link);
        });
        EXPECT_EQ(result, c.result);
        // One ENQ is sent whatever the outcome; the probe does not repeat itself.
        EXPECT_EQ(peer.received, Bytes{kEnq});
    }
}

TEST(FrameLayer, LocalSpeedChangeSendsNothing) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    rig.run([&] {
        ASSERT_EQ(olink_open(rig.link, 0x3F8, 4), 0);
        EXPECT_EQ(rig.machine.uart(0)->divisor(), 3);
        for (std::uint16_t i = 0; i < kLinkSpeeds.size(); ++i) {
            EXPECT_EQ(olink_set_speed(rig.link, i, 0), 0);
            EXPECT_EQ(rig.machine.uart(0)->divisor(), kLinkSpeeds[i].divisor);
            // 0x03 is 8 data bits, no parity and one stop bit. Bit 7 must be clear again after the
            // divisor is set, or the data port would still reach the divisor.
            EXPECT_EQ(rig.machine.uart(0)->lcr(), 0x03);
        }
        EXPECT_EQ(olink_set_speed(rig.link, 6, 0), kOlinkSpeedRefused);
        // Gives the machine some turns, so that a byte sent by mistake could reach the peer before
        // the check below.
        for (int i = 0; i < 20; ++i) rig.machine.idle();
    });
    EXPECT_TRUE(peer.received.empty());
}

TEST(FrameLayer, SpeedChangeToldToTheHandheld) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    // This peer acknowledges the request but has no handler for single bytes, so it answers no
    // probe.
    peer.on_frame = [](ScriptedPeer& p, const Bytes&) { p.send({kAck}); };
    std::int16_t result = -1;
    rig.run([&] {
        rig.open();
        result = olink_set_speed(rig.link, 3, 1);
    });
    // The far end stayed at 38400: every probe at 9600 arrives garbled, so the change fails.
    EXPECT_EQ(result, kOlinkSpeedRefused);
    // Ends the test before the next line would index an empty list.
    ASSERT_FALSE(peer.frames.empty());
    EXPECT_EQ(peer.frames[0], (Bytes{'B', 3}));
    // The PC stays at the new speed after the refusal; going back is left to the caller.
    EXPECT_EQ(rig.machine.uart(0)->divisor(), 12);
}

// COM1 as some other program left it: 2400 baud, 7E1, DTR only.
void leave_com1_set_by_another_program(pc::Machine& m) {
    // Bit 7 of the line control register makes 0x3F8 and 0x3F9 reach the divisor, and it must be
    // set before the two writes below: 115200 / 48 = 2400.
    m.outb(0x3FB, 0x80);
    m.outb(0x3F8, 48);
    m.outb(0x3F9, 0);
    // 0x1A is 7 data bits, even parity and one stop bit. Its bit 7 is clear, so later writes to
    // 0x3F9 reach the interrupt enable register again.
    m.outb(0x3FB, 0x1A);
    m.outb(0x3FC, 0x01);
}

// What opening COM1 on IRQ 4 changes and closing it puts back: the UART's registers, the
// IRQ and timer vectors, and the interrupt mask.
struct Com1State {
    // Divisor, line control, interrupt enable and modem control, in this order.
    std::tuple<std::uint16_t, std::uint8_t, std::uint8_t, std::uint8_t> uart;
    pc::InterruptVector irq, tick;
    std::uint8_t mask;

    // IRQ 4 arrives at vector 8 + 4 = 12 and the timer tick at 0x1C; port 0x21 holds the interrupt
    // mask. Building the object only reads the machine.
    explicit Com1State(pc::Machine& m)
        : uart(m.uart(0)->divisor(), m.uart(0)->lcr(), m.uart(0)->ier(), m.uart(0)->mcr()), irq(m.get_vector(12)),
          tick(m.get_vector(0x1C)), mask(m.inb(0x21)) {}
};

// Takes a second snapshot and compares it part by part, so a failure shows which piece was not put
// back.
void expect_com1_as(pc::Machine& m, const Com1State& before) {
    const Com1State now(m);
    EXPECT_EQ(now.uart, before.uart);
    EXPECT_TRUE(now.irq == before.irq);
    EXPECT_TRUE(now.tick == before.tick);
    EXPECT_EQ(now.mask, before.mask);
}

TEST(PortLifecycle, CloseRestoresUartVectorsAndMask) {
    LinkRig rig;
    rig.attach(std::make_unique<ScriptedPeer>());
    rig.run([&] {
        pc::Machine& m = rig.machine;
        leave_com1_set_by_another_program(m);
        m.outb(0x3F9, 0x02);  // and the THRE interrupt on
        pc::Uart& u = *m.uart(0);
        // Taken after the foreign settings and before the open, so it holds exactly what closing
        // must bring back.
        const Com1State before(m);

        ASSERT_EQ(olink_open(rig.link, 0x3F8, 4), 0);
        EXPECT_EQ(u.divisor(), 3);
        EXPECT_EQ(u.lcr(), 0x03);
        // 0x0B is DTR, RTS and OUT2; on a PC the UART's interrupt reaches the controller only with
        // OUT2 on.
        EXPECT_EQ(u.mcr(), 0x0B);
        // Only the received-data interrupt is on; the THRE bit set above is gone until the close.
        EXPECT_EQ(u.ier(), 0x01);
        EXPECT_FALSE(m.get_vector(12) == before.irq);
        EXPECT_FALSE(m.get_vector(0x1C) == before.tick);
        // Bit 4 of the mask is IRQ 4, and clear means let through.
        EXPECT_EQ(m.inb(0x21) & 0x10, 0);
        EXPECT_EQ(olink_open(rig.link, 0x3F8, 4), kOlinkAlreadyOpen);
        // The refused second open has left the link usable: the probe runs and finds nobody
        // answering.
        EXPECT_EQ(olink_probe(rig.link), kOlinkNoAnswer);

        ASSERT_EQ(olink_close(rig.link), 0);
        expect_com1_as(m, before);
        // A second close is reported and not carried out, so it cannot put old values over
        // whatever came after.
        EXPECT_EQ(olink_close(rig.link), kOlinkNotOpen);
    });
}

// An owner that forgets to close: the link's end puts back what olink_close would.
TEST(PortLifecycle, ALinkThatGoesWhileOpenPutsThePortBack) {
    LinkRig rig;
    rig.attach(std::make_unique<ScriptedPeer>());
    rig.run([&] {
        pc::Machine& m = rig.machine;
        leave_com1_set_by_another_program(m);
        const Com1State before(m);
        const pc::InterruptVector critical_before = m.get_vector(pc::kVectorCriticalError);
        {
            // A link of its own on the same machine; leaving the block destroys it while the run
            // still goes on, and the checks follow at once.
            Olink forgotten(m);
            ASSERT_EQ(olink_open(forgotten, 0x3F8, 4), 0);
            ASSERT_EQ(olink_swap_critical_handler(forgotten), 1);
        }
        expect_com1_as(m, before);
        EXPECT_TRUE(m.get_vector(pc::kVectorCriticalError) == critical_before);
    });
}

TEST(PortLifecycle, NoUartAtTheAddressTouchesNothing) {
    LinkRig rig;
    rig.run([&] {
        pc::Machine& m = rig.machine;
        const pc::InterruptVector irq_before = m.get_vector(11), tick_before = m.get_vector(0x1C);
        const std::uint8_t mask_before = m.inb(0x21);
        EXPECT_EQ(olink_open(rig.link, 0x2E8, 3), kOlinkNoUart);
        // There is a UART at 0x3F8, but IRQ 9 is turned down with the same code as a missing one.
        EXPECT_EQ(olink_open(rig.link, 0x3F8, 9), kOlinkNoUart);
        // Vector 11 belongs to IRQ 3, the line asked for with the address that has no UART.
        EXPECT_TRUE(m.get_vector(11) == irq_before);
        EXPECT_TRUE(m.get_vector(0x1C) == tick_before);
        EXPECT_EQ(m.inb(0x21), mask_before);
        EXPECT_EQ(rig.link.port.open, 0);
    });
}

TEST(PortLifecycle, HandlersChainToWhatWasThere) {
    LinkRig rig;
    rig.attach(std::make_unique<ScriptedPeer>());
    int irq_calls = 0, tick_calls = 0;
    rig.run([&] {
        pc::Machine& m = rig.machine;
        // Both counting handlers must be in place before the open, which is when the link takes
        // over the vectors and remembers what was there.
        m.set_vector(12, pc::InterruptVector([&] { ++irq_calls; }));
        pc::InterruptVector bios_tick = m.get_vector(0x1C);
        // Calls the earlier tick handler as well, so whatever hangs on the timer keeps working
        // while ticks are counted.
        m.set_vector(0x1C, pc::InterruptVector([&, bios_tick] {
                         ++tick_calls;
                         bios_tick();
                     }));
        ASSERT_EQ(olink_open(rig.link, 0x3F8, 4), 0);
        // Nothing pending at this UART: the interrupt belongs to someone else.
        m.int_call(12);
        EXPECT_EQ(irq_calls, 1);
        // The countdowns run on the tick, and the tick still reaches the old handler.
        int before = tick_calls;
        // Nothing is sent, so the read lasts its full countdown of 18 ticks. The first may come
        // almost at once, hence the check for at least 17.
        EXPECT_FALSE(read_byte(rig.link, 18).has_value());
        EXPECT_GE(tick_calls - before, 17);
        EXPECT_EQ(rig.link.port.receive_countdown, 0);
        olink_close(rig.link);
    });
}

TEST(PortLifecycle, RingHoldsAtMost255Bytes) {
    LinkRig rig;
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    Bytes burst(300);
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<std::uint8_t>(i);
    // At 38400 baud and ten bits a byte, the 300 bytes take about 78 ms, so they have all arrived
    // by the 200 ms waited for below.
    peer.send_at(10, burst);
    rig.run([&] {
        rig.open();
        // Let everything arrive without reading.
        while (rig.machine.now() < 200 * pc::kMicrosPerMs) rig.machine.idle();
        for (std::size_t i = 0; i < 255; ++i) {
            auto b = read_byte(rig.link, 1);
            ASSERT_TRUE(b.has_value()) << i;
            // The oldest bytes are the ones kept, in order; the 45 that found the ring full are
            // lost.
            EXPECT_EQ(*b, static_cast<std::uint8_t>(i));
        }
        EXPECT_FALSE(read_byte(rig.link, 1).has_value());
    });
}

TEST(PortLifecycle, ForgottenCloseStillPutsTheVectorsBack) {
    LinkRig rig;
    rig.run([&] {
        pc::Machine& m = rig.machine;
        // The same promise as above, from a port nobody had set up: the three vectors return and
        // no UART interrupt stays enabled.
        const pc::InterruptVector irq_before = m.get_vector(12), tick_before = m.get_vector(0x1C);
        const pc::InterruptVector critical_before = m.get_vector(0x24);
        {
            Olink other(m);
            ASSERT_EQ(olink_open(other, 0x3F8, 4), 0);
            olink_swap_critical_handler(other);
        }
        EXPECT_TRUE(m.get_vector(12) == irq_before);
        EXPECT_TRUE(m.get_vector(0x1C) == tick_before);
        EXPECT_TRUE(m.get_vector(0x24) == critical_before);
        EXPECT_EQ(m.uart(0)->ier(), 0);
    });
}

TEST(CriticalError, SwapInstallsAndRemoves) {
    LinkRig rig;
    rig.run([&] {
        pc::Machine& m = rig.machine;
        const pc::InterruptVector before = m.get_vector(0x24);
        // One function does both: the first call installs the handler and returns 1, the next
        // removes it and returns 0. `port.critical_handler` follows the same values.
        EXPECT_EQ(olink_swap_critical_handler(rig.link), 1);
        EXPECT_EQ(rig.link.port.critical_handler, 1);
        EXPECT_FALSE(m.get_vector(0x24) == before);
        EXPECT_EQ(olink_swap_critical_handler(rig.link), 0);
        EXPECT_TRUE(m.get_vector(0x24) == before);
        EXPECT_EQ(rig.link.port.critical_handler, 0);
    });
    struct Case {
        std::uint8_t info;
        std::uint8_t answer;
    };
    // Either of the bits 0x80 and 0x08 turns the answer into 3; without them it is 2, as 0x01
    // shows. To DOS, 2 means abort the program and 3 means fail the call.
    for (Case c : {Case{0x00, 2}, Case{0x80, 3}, Case{0x08, 3}, Case{0x01, 2}, Case{0x88, 3}})
        EXPECT_EQ(critical_error_answer(c.info), c.answer) << int(c.info);
}

}  // namespace
