// The comment check and the upload of the receiver script.
#include <gtest/gtest.h>

#include "quendal/setup/startup.h"
#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;
using peers::receiver::SimConfig;

// Runs the whole program against a simulated receiver that lacks the expected comment, and checks
// what the operator sees, what reaches the receiver and the exit status. A ScreenRun plays the
// keys in order and keeps one entry in waits for every wait, so waits[n] is the picture after n
// keys. The status is 0 after a finished upload and 1 when it is declined, finds no script or is
// cut short. The simulator keeps its settings between runs, so the first test can start the
// program twice on one receiver.
SimConfig unconfigured() {
    SimConfig c;
    c.configured = false;
    return c;
}

// The question of a receiver without this terminal's comment.
void expect_question(const Wait& w) {
    EXPECT_EQ(w.top, quendal::Screen::MessageBoxShown);
    EXPECT_TRUE(shows_centred(w.surface, 8, "Receiver not configured"));
    EXPECT_TRUE(shows_centred(w.surface, 16, "for this terminal"));
    EXPECT_TRUE(shows_centred(w.surface, 24, "Enter=upload  Del=quit"));
}

TEST(Upload, EnterSendsTheScriptAndTheNextStartPassesTheCommentCheck) {
    ScreenRun run(unconfigured());
    // The progress box waits for no key and so leaves no entry in waits; the sampled frames are
    // where it can be seen.
    run.sample_screens = true;
    run.use_shipped_script();
    run.keys = {"Enter"};
    EXPECT_EQ(run.run(), 0) << "the upload ends the program; the operator starts it again";
    ASSERT_EQ(run.waits.size(), 1u);
    expect_question(run.waits[0]);
    EXPECT_TRUE(any_frame_shows(run.frames, 16, "c:\\QUENDAL2.cfg")) << "the progress box";
    EXPECT_EQ(run.sim->settings().comment, quendal::kExpectedComment);
    EXPECT_EQ(run.sim->count_received("IDENT"), 0u);
    // The script's lines went out as they stand: no checksum.
    bool comment_line = false;
    // The flag starts false, so the check below fails both when the line never arrived and when it
    // carried a checksum.
    for (const auto& r : run.sim->received())
        if (r.text == "$PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2") comment_line = !r.has_checksum;
    EXPECT_TRUE(comment_line);
    EXPECT_NE(run.machine.console().output().find("The receiver script was sent. Start quendal again."),
              std::string::npos)
        << "one console line says what to do next";

    // Started again on the same receiver: no question, the home screen.
    run.waits.clear();
    // With no keys to play, the run stops at its first wait with kKeysRanOut, which shows that the
    // program did not end by itself.
    run.keys = {};
    EXPECT_EQ(run.run(), kKeysRanOut);
    ASSERT_EQ(run.waits.size(), 1u);
    EXPECT_EQ(run.waits[0].top, quendal::Screen::Home);
}

TEST(Upload, DelDeclinesAndEndsWithFailure) {
    ScreenRun run(unconfigured());
    run.use_shipped_script();
    run.keys = {"Esc", "Del"};  // Esc is no answer to the question
    EXPECT_EQ(run.run(), 1);
    ASSERT_EQ(run.waits.size(), 2u);
    expect_question(run.waits[1]);
    EXPECT_TRUE(run.sim->settings().comment.empty());
    EXPECT_EQ(run.machine.console().output().find("script was sent"), std::string::npos);
}

TEST(Upload, AMissingScriptIsNamed) {
    ScreenRun run(unconfigured());
    // No script is put on the drive here: Enter accepts the upload, the notice naming the file is
    // waits[1], and Esc closes it.
    run.keys = {"Enter", "Esc"};
    EXPECT_EQ(run.run(), 1);
    ASSERT_EQ(run.waits.size(), 2u);
    EXPECT_TRUE(shows_centred(run.waits[1].surface, 8, "c:\\QUENDAL2.cfg"));
    EXPECT_TRUE(shows_centred(run.waits[1].surface, 16, "cannot be opened"));
}

TEST(Upload, AnUploadCutShortEndsWithFailure) {
    ScreenRun run(unconfigured());
    run.use_shipped_script();
    run.sim->fail({"$PKVR,COMMNT", peers::receiver::FailMode::kDropCts});  // CTS falls after the reply
    run.keys = {"Enter"};
    EXPECT_EQ(run.run(), 1);
    ASSERT_EQ(run.waits.size(), 1u);
    expect_question(run.waits[0]);
    EXPECT_TRUE(run.sim->settings().comment.empty());
}

TEST(Upload, LinesAreSentWholeWithCrLfAndLongLinesInPieces) {
    ScreenRun run(unconfigured());
    run.sample_screens = true;
    const std::string long_line = "$PKVR,ALTI,,1" + std::string(187, '0');  // 200 characters
    // Tries three line ends: LF alone, CR LF, and none at the end of the file.
    run.write_file("QUENDAL2.cfg", "$PKVR,FIXMOD,2,1,0\n" + long_line + "\r\n$PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2");
    run.keys = {"Enter"};
    EXPECT_EQ(run.run(), 0);
    std::vector<std::string> uploaded;
    bool after_commnt_query = false;
    for (const auto& r : run.sim->received()) {
        // Collecting before the flag is set keeps the query itself out of the list.
        if (after_commnt_query) uploaded.push_back(r.text);
        if (r.body == "$PKVR,COMMNT") after_commnt_query = true;
    }
    // The 200 characters (13 + 187) arrive as two lines of 151 and 49.
    EXPECT_EQ(uploaded, (std::vector<std::string>{"$PKVR,FIXMOD,2,1,0", long_line.substr(0, 151), long_line.substr(151),
                                                  "$PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2"}));
    EXPECT_EQ(run.sim->settings().comment, quendal::kExpectedComment) << "the last line, without a line end, counted";
    bool percent = false;
    for (const auto& f : run.frames) percent |= row_has(pc::read_text_grid(f, quendal::program_font()), 0, "%");
    EXPECT_TRUE(percent) << "a percentage box";
}

}  // namespace
