// The language file: how message lines fill the table, and what the program does without it.
#include <gtest/gtest.h>

#include <string>

#include "quendal/core/message_table.h"
#include "tests/support/quendal_fixture.h"

namespace {

using quendal_test::QuendalRun;

// The first line is free text, while the second must carry the mark QUENDAL0. Neither takes a
// message number, so the first message line after them is message 0.
const std::string kHeader = "a title line\r\nQUENDAL0 texts\r\n";

// One file body, the language to pick from it, and the texts expected under their message numbers.
// Messages that a case does not list are not checked.
struct LoadCase {
    const char* name;
    std::string body;  // after the two header lines
    int language;
    std::vector<std::pair<int, std::string>> expect;
};

class LanguageFileCases : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LanguageFileCases, StoresTheChosenText) {
    const LoadCase& c = GetParam();
    QuendalRun run;
    // The name is in capitals here and in small letters in the tests below, and the file is found
    // either way.
    run.write_file("VIDAV.LAN", kHeader + c.body);
    quendal::MessageTable table;
    // The table needs its memory from DOS before load_messages can fill it.
    ASSERT_TRUE(table.allocate(run.machine.dos()));
    ASSERT_EQ(quendal::load_messages(run.machine.dos(), table, c.language), quendal::kLanguageLoaded);
    for (const auto& [k, text] : c.expect) EXPECT_EQ(std::string(table.text(k)), text) << "message " << k;
}

// A message line starts with a capital L in the first column, then gives a length limit and two
// quoted texts; language 0 takes the first text and language 1 the second. With a limit of 5,
// "ABCDEFGH" is stored as "ABCDE", and a limit of 40 is still cut to 29. Messages are numbered by
// counting message lines, so comments and blank lines leave no gap, but a message line without a
// usable text still uses up its number.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageFileCases,
    ::testing::Values(
        LoadCase{"n5_first", "L0 5 \"ABCDEFGH\" \"WXYZ\"\r\n", 0, {{0, "ABCDE"}}},
        LoadCase{"n5_second", "L0 5 \"ABCDEFGH\" \"WXYZ\"\r\n", 1, {{0, "WXYZ"}}},
        LoadCase{"n40_cut_at_29",
                 "L0 40 \"x\" \"0123456789012345678901234567890123456789\"\n",
                 1,
                 {{0, "01234567890123456789012345678"}}},
        LoadCase{"lx_is_a_message_line", "Lx 9 \"one\" \"two\"\nL1 9 \"a\" \"b\"\n", 1, {{0, "two"}, {1, "b"}}},
        LoadCase{"lower_l_and_blank_are_not",
                 "l 9 \"no\" \"no\"\n L 9 \"no\" \"no\"\nL 9 \"a\" \"yes\"\n",
                 1,
                 {{0, "yes"}, {1, ""}}},
        LoadCase{"comments_keep_numbering",
                 "L 9 \"a\" \"zero\"\n; comment\n\nremark\nL 9 \"b\" \"one\"\nL 9 \"c\" \"two\"\n",
                 1,
                 {{0, "zero"}, {1, "one"}, {2, "two"}}},
        LoadCase{"no_closing_quote_keeps_line_feed",
                 "L 9 \"a\" \"open\r\nL 9 \"b\" \"next\"\n",
                 1,
                 {{0, "open\n"}, {1, "next"}}},
        LoadCase{"no_closing_quote_cut_before_line_feed", "L 4 \"a\" \"open\r\n", 1, {{0, "open"}}},
        LoadCase{"one_text_only", "L 9 \"first\"\n", 1, {{0, ""}}}, LoadCase{"no_text", "L 9\n", 0, {{0, ""}}},
        LoadCase{"missing_n_is_zero", "L \"abc\" \"def\"\nL 3 \"x\" \"yes\"\n", 1, {{0, ""}, {1, "yes"}}},
        LoadCase{"negative_n_is_zero", "L -4 \"abc\" \"def\"\n", 1, {{0, ""}}},
        LoadCase{"long_line_rest_ignored",
                 "L 9 \"a\" \"" + std::string(250, 'q') + "\" L 9 \"no\" \"no\"\nL 9 \"a\" \"after\"\n",
                 1,
                 {{0, "qqqqqqqqq"}, {1, "after"}}},
        LoadCase{"lines_after_121_ignored",
                 [] {
    std::string s;
    // This makes m0 to m124, four lines more than the 121 that are taken, so message 120 has to be
    // m120 and not a later text.
    for (int i = 0; i < 125; ++i) s += "L 9 \"a\" \"m" + std::to_string(i) + "\"\n";
    return s;
                 }(),
                 1,
                 {{0, "m0"}, {120, "m120"}}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(LanguageFile, HeaderOnlyGivesEmptyTexts) {
    QuendalRun run;
    run.write_file("vidav.lan", kHeader);
    quendal::MessageTable table;
    ASSERT_TRUE(table.allocate(run.machine.dos()));
    // Without this old text the check for empty messages could not tell a cleared table from one
    // that was never used.
    table.set(5, "stale");
    ASSERT_TRUE(table.allocate(run.machine.dos()));  // a fresh table is zero-filled
    ASSERT_EQ(quendal::load_messages(run.machine.dos(), table, 1), quendal::kLanguageLoaded);
    for (int k = 0; k < quendal::MessageTable::kCount; ++k) EXPECT_STREQ(table.text(k), "") << k;
}

// The steps share one run and depend on their order: the missing file has to come first, before
// any write_file. The later files fail on a different digit in the mark, a mark that is too short,
// and no second line at all.
TEST(LanguageFile, ResultCodes) {
    QuendalRun run;
    quendal::MessageTable table;
    ASSERT_TRUE(table.allocate(run.machine.dos()));
    EXPECT_EQ(quendal::load_messages(run.machine.dos(), table, 1), quendal::kLanguageNotFound);
    run.write_file("vidav.lan", "title\r\nQUENDAL1\r\n");
    EXPECT_EQ(quendal::load_messages(run.machine.dos(), table, 1), quendal::kLanguageNotGood);
    run.write_file("vidav.lan", "title\r\nQUEND\r\n");
    EXPECT_EQ(quendal::load_messages(run.machine.dos(), table, 1), quendal::kLanguageNotGood);
    run.write_file("vidav.lan", "title only");
    EXPECT_EQ(quendal::load_messages(run.machine.dos(), table, 1), quendal::kLanguageNotGood);
}

TEST(LanguageFile, ProgramEndsWithFailureWhenMissing) {
    QuendalRun run;
    run.keys = {"Enter"};
    // The vector is read before the run, as the program puts its own tick handler there. Finding
    // the old value afterwards shows that the failing exit also cleans up.
    const pc::InterruptVector bios_tick = run.machine.get_vector(pc::kVectorTimer);
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(run.console(), "\nLanguage file is not found\n");
    EXPECT_EQ(run.machine.get_vector(pc::kVectorTimer), bios_tick) << "the tick handler must be gone";
}

// A file that exists but has a wrong mark gets its own console text, different from that of a
// missing file, though the exit status is 1 for both.
TEST(LanguageFile, ProgramEndsWithFailureWhenLineTwoIsBad) {
    QuendalRun run;
    run.write_file("vidav.lan", "title\r\nNOTQUENDAL\r\nL 9 \"a\" \"b\"\r\n");
    run.keys = {"x"};
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(run.console(), "\nThe language file is not good\n");
}

TEST(LanguageFile, ShippedFileHasEnglishTextsThatFit) {
    QuendalRun run;
    run.use_shipped_language_file();
    quendal::MessageTable table;
    ASSERT_TRUE(table.allocate(run.machine.dos()));
    ASSERT_EQ(quendal::load_messages(run.machine.dos(), table, 1), quendal::kLanguageLoaded);
    for (int k = 0; k < quendal::MessageTable::kCount; ++k) {
        EXPECT_NE(std::string(table.text(k)), "") << "message " << k;
        // The loader cuts at 29 characters, so this bound holds for whatever was loaded.
        EXPECT_LE(std::string(table.text(k)).size(), 29u);
    }
    // The program tests look for these two texts on the screen, so rewording them in the file
    // means changing those tests as well.
    EXPECT_STREQ(table.text(33), "GPS terminal");
    EXPECT_STREQ(table.text(107), "Quit the terminal?");
    // The details box of the channel bars leaves two cells for these labels.
    for (int k : {91, 92, 93}) EXPECT_LE(std::string(table.text(k)).size(), 2u) << k;
}

}  // namespace
