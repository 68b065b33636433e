// Key names, key-script parsing and the order and timing in which scripted keys arrive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pc/host/key_script.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace {

namespace fs = std::filesystem;
using pc::KeyPress;
using pc::host::ScriptCommand;

// Checks scripted keyboard input in three steps: looking up one key by name, turning script text
// into a list of commands, and delivering those commands through a Machine's keyboard. The
// delivery tests share one path: script_of parses the text, KeyScript holds the commands, attach
// joins it to the keyboard, and calls to key_waiting, read_key and idle then move the script
// along. KeyWait marks a stretch in which the program really waits for a key, as opposed to a
// passing look; an idle command in the script and the end of the script depend on that difference.
TEST(KeyNames, EveryNameHasItsBiosCode) {
    struct Case {
        const char* name;
        KeyPress key;
    };
    // Each key is {character, scan code}. Keys without a character have 0 there, so the scan code
    // alone tells them apart. Long names match in any case, but a single letter keeps its case:
    // "a" and "A" share scan code 0x1E and differ in the character.
    const Case cases[] = {
        {"Enter", {13, 0x1C}},   {"Esc", {27, 0x01}},    {"Backspace", {8, 0x0E}}, {"Tab", {9, 0x0F}},
        {"Up", {0, 0x48}},       {"Down", {0, 0x50}},    {"Left", {0, 0x4B}},      {"Right", {0, 0x4D}},
        {"PgUp", {0, 0x49}},     {"PgDn", {0, 0x51}},    {"Home", {0, 0x47}},      {"End", {0, 0x4F}},
        {"Del", {0, 0x53}},      {"F1", {0, 0x3B}},      {"F2", {0, 0x3C}},        {"F3", {0, 0x3D}},
        {"F4", {0, 0x3E}},       {"F5", {0, 0x3F}},      {"F6", {0, 0x40}},        {"F7", {0, 0x41}},
        {"F8", {0, 0x42}},       {"F9", {0, 0x43}},      {"F10", {0, 0x44}},       {"a", {'a', 0x1E}},
        {"A", {'A', 0x1E}},      {"1", {'1', 0x02}},     {"#", {'#', 0x04}},       {"esc", {27, 0x01}},
        {"Escape", {27, 0x01}},  {"return", {13, 0x1C}}, {"Delete", {0, 0x53}},    {"PageUp", {0, 0x49}},
        {"PageDown", {0, 0x51}}, {"PGDOWN", {0, 0x51}},  {"Space", {' ', 0x39}},
    };
    for (const Case& c : cases) {
        const auto key = pc::key_from_name(c.name);
        // Stops the test here, as the next line dereferences the optional.
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(*key, c.key) << c.name;
    }
    // A name must match as a whole: "Enterr" is not taken as Enter, and F11 lies past the last
    // function key in the table.
    for (const char* bad : {"", "F11", "Ctrl", "\x01", "Enterr"})
        EXPECT_FALSE(pc::key_from_name(bad).has_value()) << bad;
}

TEST(KeyScript, ParsesEveryCommand) {
    const std::string text =
        "# a comment line\n"
        "\n"
        "Enter\n"
        "  F10   # trailing comment\r\n"
        "type ab 1\n"
        "wait 1.5\n"
        "wait 250ms\n"
        "wait 2\n"
        "idle\n"
        "snap out/screen one\n"
        "x\n";
    std::string error;
    const auto script = pc::host::parse_key_script(text, error);
    ASSERT_TRUE(script.has_value()) << error;
    using K = ScriptCommand::Kind;
    ASSERT_EQ(script->size(), 12u);
    const auto& s = *script;
    EXPECT_EQ(s[0].kind, K::Key);
    EXPECT_EQ(s[0].key, (KeyPress{13, 0x1C}));
    EXPECT_EQ(s[0].line, 3);
    EXPECT_EQ(s[1].key, (KeyPress{0, 0x44}));
    EXPECT_EQ(s[1].line, 4);
    EXPECT_EQ(s[2].key.ascii, 'a');
    EXPECT_EQ(s[3].key.ascii, 'b');
    EXPECT_EQ(s[4].key.ascii, ' ');
    EXPECT_EQ(s[5].key.ascii, '1');
    EXPECT_EQ(s[5].line, 5);
    EXPECT_EQ(s[6].kind, K::Wait);
    // A number without a unit is in seconds and may have a fraction: 1.5 becomes 1500 ms.
    EXPECT_EQ(s[6].wait, 1500 * pc::kMicrosPerMs);
    EXPECT_EQ(s[7].wait, 250 * pc::kMicrosPerMs);
    EXPECT_EQ(s[8].wait, 2 * pc::kMicrosPerSecond);
    EXPECT_EQ(s[9].kind, K::Idle);
    EXPECT_EQ(s[10].kind, K::Snap);
    // The path runs to the end of the line, so a space inside it is kept.
    EXPECT_EQ(s[10].path, "out/screen one");
    EXPECT_EQ(s[11].key.ascii, 'x');
    EXPECT_EQ(s[11].line, 11);
}

TEST(KeyScript, TypeTakesTheRestOfTheLineAsItStands) {
    std::string error;
    // One space ends the word "type"; the second is already text. '#' is typed here and starts no
    // comment, unlike after a key name.
    const auto script = pc::host::parse_key_script("type  #x\n", error);
    ASSERT_TRUE(script.has_value()) << error;
    ASSERT_EQ(script->size(), 3u);
    EXPECT_EQ((*script)[0].key.ascii, ' ');
    EXPECT_EQ((*script)[1].key.ascii, '#');
    EXPECT_EQ((*script)[2].key.ascii, 'x');
}

TEST(KeyScript, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* want;  // part of the message
    };
    // Besides unknown names, these cover missing, malformed and negative arguments, extra words
    // after a command that takes none, and a character outside ASCII in typed text. Line numbers
    // start at 1 and include comment lines.
    const Case cases[] = {
        {"Enter\nEsc\nFoo\n", "line 3"},
        {"Enter\nFoo\n", "Foo"},
        {"Foo\n", "PgDn"},  // an unknown key lists the valid ones
        {"Foo\n", "PageDown"},
        {"wait\n", "line 1"},
        {"Enter\nwait soon\n", "line 2"},
        {"wait -1\n", "line 1"},
        {"wait 1.5.5\n", "line 1"},
        {"idle now\n", "line 1"},
        {"snap\n", "line 1"},
        {"# c\nEnter please\n", "line 2"},
        {"type\n", "line 1"},
        {"type caf\xc3\xa9\n", "line 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(pc::host::parse_key_script(c.text, error).has_value()) << c.text;
        EXPECT_NE(error.find(c.want), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    // An empty text is a valid script with no commands, which differs from the empty optional that
    // reports an error.
    const auto empty = pc::host::parse_key_script("", error);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

std::vector<ScriptCommand> script_of(const std::string& text) {
    std::string error;
    auto s = pc::host::parse_key_script(text, error);
    // EXPECT rather than ASSERT, since gtest's fatal checks need a function returning void. After
    // a failure the caller goes on with an empty script.
    EXPECT_TRUE(s.has_value()) << error;
    return s.value_or(std::vector<ScriptCommand>{});
}

// A key with the machine time just after it was read, so that tests can compare the gaps between
// keys.
struct Arrival {
    KeyPress key;
    pc::Micros at;
};

// A key reader of the usual shape: check, idle, read.
int read_until_end(pc::Machine& m, std::vector<Arrival>& got, int max_keys = 100) {
    for (int i = 0; i < max_keys; ++i) {
        // Covers both the polling and the read. Without it the idle calls below would count as
        // other work, and the loop would not meet the script's end.
        const pc::Keyboard::KeyWait waiting(m.keyboard());
        while (!m.keyboard().key_waiting()) m.idle();
        // Braces evaluate from left to right, so the time is taken after the key has been read.
        got.push_back({m.keyboard().read_key(), m.now()});
    }
    // Reached after max_keys keys; a script that runs out sooner ends the run inside the loop.
    return 0;
}

TEST(KeyDelivery, OrderWaitsAndScriptEnd) {
    pc::Machine m;
    // Machine time, far above the 2.3 s of waits in the script, so the limit does not decide the
    // result.
    m.set_time_limit(600 * pc::kMicrosPerSecond);
    pc::host::KeyScript keys(m, script_of("a\nwait 2\nEnter\ntype xy\nwait 300ms\nUp\n"));
    m.keyboard().attach(keys);
    std::vector<Arrival> got;
    testing::internal::CaptureStderr();
    const int status =
        pc::run(m, [&](pc::Machine& mm, const std::vector<std::string>&) { return read_until_end(mm, got); }, {});
    const std::string err = testing::internal::GetCapturedStderr();
    // The status comes from the ended script, not from read_until_end, which would return 0.
    EXPECT_EQ(status, 3);
    EXPECT_NE(err.find("key script ended"), std::string::npos);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].key.ascii, 'a');
    EXPECT_EQ(got[1].key, (KeyPress{13, 0x1C}));
    EXPECT_EQ(got[2].key.ascii, 'x');
    EXPECT_EQ(got[3].key.ascii, 'y');
    EXPECT_EQ(got[4].key, (KeyPress{0, 0x48}));
    EXPECT_GE(got[1].at - got[0].at, 2 * pc::kMicrosPerSecond);
    // The 100 ms of slack leaves room for the steps in which idle advances the clock.
    EXPECT_LT(got[1].at - got[0].at, 2 * pc::kMicrosPerSecond + 100 * pc::kMicrosPerMs);
    EXPECT_GE(got[4].at - got[3].at, 300 * pc::kMicrosPerMs);
    EXPECT_LT(got[4].at - got[3].at, 400 * pc::kMicrosPerMs);
}

TEST(KeyDelivery, OneKeyAtATimeAndPushedKeysFirst) {
    pc::Machine m;
    pc::host::KeyScript keys(m, script_of("a\nb\n"));
    m.keyboard().attach(keys);
    // Pushed after the script is attached, yet read before the script's first key.
    m.keyboard().push({'z', 0x2C});
    EXPECT_TRUE(m.keyboard().key_waiting());
    EXPECT_EQ(m.keyboard().read_key().ascii, 'z');
    EXPECT_TRUE(m.keyboard().key_waiting());
    EXPECT_TRUE(m.keyboard().key_waiting());  // still the same key, not the next
    EXPECT_EQ(m.keyboard().read_key().ascii, 'a');
    EXPECT_FALSE(keys.exhausted());
    EXPECT_EQ(m.keyboard().read_key().ascii, 'b');
    EXPECT_TRUE(keys.exhausted());
}

TEST(KeyDelivery, IdleWaitsUntilTheProgramIdlesWithoutAKeyInAKeyWait) {
    pc::Machine m;
    pc::host::KeyScript keys(m, script_of("idle\nq\n"));
    m.keyboard().attach(keys);
    int waits = 0;
    // Counts the calls of the hook, which fires on an idle after a look that found no key, inside
    // a KeyWait or not.
    m.keyboard().on_waiting_for_key = [&] { ++waits; };
    EXPECT_FALSE(m.keyboard().key_waiting());
    EXPECT_FALSE(m.keyboard().key_waiting());  // polling alone does not pass an idle
    // A look for a key between steps of other work, then an idle: no wait for the operator.
    m.idle();
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(m.keyboard().key_waiting());
    {
        // The same look and idle as above, now inside a KeyWait: this time the script moves past
        // its idle command and 'q' becomes ready.
        const pc::Keyboard::KeyWait waiting(m.keyboard());
        EXPECT_FALSE(m.keyboard().key_waiting());
        const pc::Micros before = m.now();
        m.idle();
        EXPECT_EQ(waits, 2);
        EXPECT_EQ(m.now(), before);  // the key is ready at once
        EXPECT_TRUE(m.keyboard().key_waiting());
    }
    EXPECT_EQ(m.keyboard().read_key().ascii, 'q');
}

TEST(KeyDelivery, TheScriptsEndIsMetOnlyInAKeyWait) {
    pc::Machine m;
    m.set_time_limit(60 * pc::kMicrosPerSecond);
    pc::host::KeyScript keys(m, script_of("a\n"));
    m.keyboard().attach(keys);
    // Lives outside the lambda so that the count can be read after the run was ended from within
    // it.
    int looks = 0;
    testing::internal::CaptureStderr();
    const int status = pc::run(
        m,
        [&](pc::Machine& mm, const std::vector<std::string>&) {
        EXPECT_EQ(mm.keyboard().read_key().ascii, 'a');
        // Work that looks for a key between its steps runs to its end...
        for (; looks < 50; ++looks) {
            // Reads only when a key is there; a bare read_key would be a real wait and end the run
            // on the first pass.
            if (mm.keyboard().key_waiting()) mm.keyboard().read_key();
            mm.idle();
        }
        // ...and the next real wait for a key ends the run.
        mm.keyboard().read_key();
        return 0;
        },
        {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "key script ended\n");
    EXPECT_EQ(status, 3);
    EXPECT_EQ(looks, 50);
}

// A source of keys for use beside a script. poll_key does not block: it gives the next queued key,
// or nothing when the queue is empty.
class FakeSource : public pc::KeySource {
public:
    std::deque<KeyPress> keys;
    // Shows whether the keyboard asked the source at all.
    int polls = 0;
    std::optional<KeyPress> poll_key() override {
        ++polls;
        if (keys.empty()) return std::nullopt;
        KeyPress k = keys.front();
        keys.pop_front();
        return k;
    }
};

TEST(KeyDelivery, AfterTheScriptKeysComeFromTheSource) {
    pc::Machine m;
    FakeSource source;
    source.keys = {{'s', 0x1F}, {0, 0x3B}};
    pc::host::KeyScript keys(m, script_of("k\n"));
    m.keyboard().attach(keys);
    // Attached beside the script, not in its place: 'k' still comes first.
    m.keyboard().attach(source);
    EXPECT_EQ(m.keyboard().read_key().ascii, 'k');
    EXPECT_EQ(source.polls, 0);  // not while the script runs
    EXPECT_EQ(m.keyboard().read_key().ascii, 's');
    EXPECT_EQ(m.keyboard().read_key(), (KeyPress{0, 0x3B}));
    // With the source empty the run goes on: idle does not end it.
    const pc::Keyboard::KeyWait waiting(m.keyboard());
    // Script and source are both used up. Compare the tests without a source, where a key wait at
    // this point ends the run with status 3.
    EXPECT_FALSE(m.keyboard().key_waiting());
    m.idle();
    EXPECT_FALSE(m.keyboard().key_waiting());
}

TEST(KeyDelivery, SnapsGoToTheHandlerAsSoonAsTheIdlePasses) {
    pc::Machine m;
    std::vector<std::string> snaps;
    pc::host::KeyScript keys(m, script_of("idle\nsnap shot\nsnap shot2\nEsc\n"));
    keys.snap = [&](const std::string& p) { snaps.push_back(p); };
    m.keyboard().attach(keys);
    {
        const pc::Keyboard::KeyWait waiting(m.keyboard());
        EXPECT_FALSE(m.keyboard().key_waiting());
        // Looking for a key does not run commands that stand behind an idle.
        EXPECT_TRUE(snaps.empty());
        m.idle();
    }
    // Both snaps ran when the idle passed, before the key.
    EXPECT_EQ(snaps, (std::vector<std::string>{"shot", "shot2"}));
    EXPECT_EQ(m.keyboard().read_key().ascii, 27);

    // Without a handler a snap does nothing.
    pc::Machine h;
    pc::host::KeyScript quiet(h, script_of("snap one\nEnter\n"));
    // With no handler the snap is passed over, and the Enter behind it is ready at the first look.
    quiet.snap = nullptr;
    h.keyboard().attach(quiet);
    EXPECT_TRUE(h.keyboard().key_waiting());
    EXPECT_FALSE(fs::exists("one.png"));
}

TEST(KeyDelivery, EmptyScriptEndsAtTheFirstWaitForAKey) {
    pc::Machine m;
    // An empty command list, not a missing script: the script counts as attached and already at
    // its end.
    pc::host::KeyScript keys(m, {});
    m.keyboard().attach(keys);
    testing::internal::CaptureStderr();
    const int status = pc::run(
        m,
        [](pc::Machine& mm, const std::vector<std::string>&) {
        mm.keyboard().read_key();
        // Not reached, as the read above ends the run; hence status 3 and not 0.
        return 0;
        },
        {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "key script ended\n");
    EXPECT_EQ(status, 3);
}

}  // namespace
