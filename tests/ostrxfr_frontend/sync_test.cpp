// --sync and --sync-up against the simulated handheld: what moves, what stays, the times the
// files get, the summary, --dry-run, --delete and a sync stopped part way.
#include "ostrxfr/frontend/sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rig.h"

namespace ostrxfr {
namespace {

using ostrxfr_test::blob;
using ostrxfr_test::mtime;
using ostrxfr_test::read_file;
using ostrxfr_test::Rig;
using ostrxfr_test::write_file;
namespace fs = std::filesystem;

// Sets access and modification time alike, to a whole second. Call it after the file's last write,
// since writing the file dates it anew.
void set_mtime(const fs::path& p, std::time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

// This host's local time now, as the handheld's clock takes it: a handheld whose clock is
// right, so what it takes is dated after the PC's files.
std::int64_t local_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // Adds the zone's offset, so the number read as UTC shows the local wall clock. Two hours east
    // of UTC the offset is 7200, and 10:00 UTC comes out as 12:00.
    return static_cast<std::int64_t>(t) + tm.tm_gmtoff;
}

// The handheld's R requests since `from`, as names.
std::vector<std::string> fetched(const Rig& rig, std::size_t from = 0) {
    // The rig's requests add up over the runs of a test. A test therefore notes the count before a
    // run and passes it as `from` to see that run's names alone; a `from` equal to the count gives
    // an empty list.
    std::vector<std::string> names;
    const std::vector<std::string> all = rig.requests('R');
    // A request holds the name and a closing NUL, and the cut at the first NUL leaves the bare
    // name. With no NUL, find gives npos and the whole text is kept.
    for (std::size_t i = from; i < all.size(); ++i) names.push_back(all[i].substr(0, all[i].find('\0')));
    return names;
}
// The same as fetched() for the T requests, the files the PC sends, with the same meaning of
// `from`.
std::vector<std::string> sent(const Rig& rig, std::size_t from = 0) {
    std::vector<std::string> names;
    const std::vector<std::string> all = rig.requests('T');
    for (std::size_t i = from; i < all.size(); ++i) names.push_back(all[i].substr(0, all[i].find('\0')));
    return names;
}

// The run's lines that begin with `start`.
std::vector<std::string> lines_starting(Rig& rig, std::string_view start) {
    std::vector<std::string> out;
    // rfind from position 0 can match nowhere but at the start, so this is a prefix test. The
    // lines keep the order of the log.
    for (const std::string& l : rig.log_lines())
        if (l.rfind(start, 0) == 0) out.push_back(l);
    return out;
}

// A run with a fresh log, so that the log's lines are this run's.
int run(Rig& rig, const std::vector<std::string>& args) {
    // The log alone is cleared here. Requests and both sides' files carry over, and the tests that
    // run a sync twice depend on that.
    rig.clear_log();
    return rig.run(args);
}

// Builds a request towards the PC. Its other settings keep their defaults, so a test that wants a
// dry run or deletion sets that itself.
SyncRequest down(const fs::path& folder, std::string mask = "*.*") {
    SyncRequest r;
    r.folder = folder.string();
    r.mask = std::move(mask);
    return r;
}

// Gives each test a fresh rig whose handheld has two files in the root of C:, 3000 and 3 bytes,
// and one in SUB. The byte totals and counts expected below come from these, so a change here
// changes those numbers too.
class SyncDown : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(hh() / "A.DAT", blob(3000, 1));
        write_file(hh() / "B.TXT", "bee");
        write_file(hh() / "SUB" / "IN.TXT", "inside");
        // Must follow the write of A.DAT, which would date the file now. An even second survives
        // the two-second steps of DOS times, so the tests can compare this time exactly.
        set_mtime(hh() / "A.DAT", 1700000000);  // 2023-11-14, an even second
        fs::create_directories(dir());
        // With the request in the options, a run with no commands at all does the sync.
        rig.options.sync = down(dir());
    }
    fs::path hh() const { return rig.handheld_dir() / "C"; }
    fs::path dir() const { return rig.pc_dir() / "back"; }

    Rig rig;
};

// Three stages build on one another: a first sync into an empty folder, a second that finds
// nothing to do, then one change at a time. Each stage needs the files and times left by the one
// before.
TEST_F(SyncDown, FetchesEachFileOnceWithTheHandheldsTimeAndThenOnlyWhatChanged) {
    EXPECT_EQ(run(rig, {}), 0);
    EXPECT_EQ(fetched(rig), (std::vector<std::string>{"A.DAT", "B.TXT"}));
    // B.TXT is dated whenever the fixture wrote it, perhaps on an odd second, so its time may be
    // one second off after the trip. A.DAT is checked exactly below.
    for (const char* name : {"A.DAT", "B.TXT"}) {
        EXPECT_EQ(read_file(dir() / name), read_file(hh() / name)) << name;
        // DOS times count two seconds.
        EXPECT_LE(std::abs(mtime(dir() / name) - mtime(hh() / name)), 1) << name;
    }
    EXPECT_EQ(mtime(dir() / "A.DAT"), 1700000000);
    EXPECT_FALSE(fs::exists(dir() / "SUB")) << "no subfolders";
    // ASSERT and not EXPECT, because the next check takes element 0, which must exist.
    ASSERT_EQ(lines_starting(rig, "Sync ").size(), 1u);
    // The 3003 bytes are 3000 of A.DAT and 3 of B.TXT. The comparison stops after "in ", as the
    // elapsed time follows there.
    EXPECT_EQ(lines_starting(rig, "Sync ")[0].rfind(
                  "Sync of C:\\*.* into " + dir().string() + ": fetched 2, unchanged 0, skipped 0; 3003 bytes in ", 0),
              0u)
        << lines_starting(rig, "Sync ")[0];

    // Again: nothing moves.
    std::size_t before = rig.requests('R').size();
    EXPECT_EQ(run(rig, {}), 0);
    EXPECT_TRUE(fetched(rig, before).empty());
    ASSERT_EQ(lines_starting(rig, "Sync ").size(), 1u);
    EXPECT_NE(lines_starting(rig, "Sync ")[0].find("fetched 0, unchanged 2, skipped 0; 0 bytes"), std::string::npos);

    // One file changed on the handheld, by its size or by its time alone: that one moves.
    struct Change {
        const char* how;
        std::function<void()> make;
    };
    // The size change makes B.TXT 6 bytes instead of 3. The time change moves A.DAT ten minutes on
    // and leaves its bytes alone, so nothing but the date can give it away.
    const std::vector<Change> changes = {
        {"size", [&] { write_file(hh() / "B.TXT", "bumble"); }},
        {"time", [&] { set_mtime(hh() / "A.DAT", 1700000600); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.how);
        c.make();
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        const std::string name = c.how == std::string("size") ? "B.TXT" : "A.DAT";
        before = rig.requests('R').size();
        EXPECT_EQ(run(rig, {}), 0);
        EXPECT_EQ(fetched(rig, before), std::vector<std::string>{name});
        EXPECT_EQ(read_file(dir() / name), read_file(hh() / name));
        // The file changed in the earlier turn was brought level by that turn's run, so it counts
        // as unchanged in the next one.
        EXPECT_NE(lines_starting(rig, "Sync ").at(0).find("fetched 1, unchanged 1"), std::string::npos);
    }
    EXPECT_EQ(mtime(dir() / "A.DAT"), 1700000600);
}

TEST_F(SyncDown, ALocalFileThatDiffersIsReplacedAndOnesTheHandheldLacksStay) {
    // 11 bytes against the handheld's 3000, so the sizes differ whatever the times are. The local
    // edit is lost, which is the rule for a sync in this direction.
    write_file(dir() / "A.DAT", "edited here");
    write_file(dir() / "KEEP.DAT", "mine");
    EXPECT_EQ(run(rig, {}), 0);
    EXPECT_EQ(read_file(dir() / "A.DAT"), read_file(hh() / "A.DAT"));
    EXPECT_EQ(read_file(dir() / "KEEP.DAT"), "mine");
}

TEST_F(SyncDown, DryRunListsWhatWouldMoveAndChangesNothing) {
    write_file(dir() / "B.TXT", "bee");  // same size, another time
    // The size matches at 3 bytes, so the time is the one difference, and the log must give it as
    // the reason.
    set_mtime(dir() / "B.TXT", 1600000000);
    write_file(dir() / "EXTRA.DAT", "x");
    rig.options.sync->dry_run = true;
    // Deletion is asked for along with the dry run, to show that the dry run wins: EXTRA.DAT is
    // named in the log and stays.
    rig.options.sync->delete_extra = true;
    EXPECT_EQ(run(rig, {}), 0);
    EXPECT_TRUE(fetched(rig).empty());
    EXPECT_EQ(rig.requests('U').size(), 0u);
    EXPECT_FALSE(fs::exists(dir() / "A.DAT"));
    EXPECT_TRUE(fs::exists(dir() / "EXTRA.DAT"));
    const std::vector<std::string> log = rig.log_lines();
    // Two files to receive, one to delete and the summary make four lines. The exact count also
    // shows that nothing else is logged, and it guards the indexing below.
    ASSERT_EQ(log.size(), 4u) << testing::PrintToString(log);
    EXPECT_EQ(log[0], "Would receive A.DAT (new, 3000 bytes)");
    EXPECT_EQ(log[1], "Would receive B.TXT (time differs, 3 bytes)");
    EXPECT_EQ(log[2], "Would delete EXTRA.DAT here (not on the handheld)");
    // In a dry run the counts and the 3003 bytes are what would have moved, in the wording "would
    // fetch" and "would delete".
    EXPECT_EQ(log[3].rfind("Dry run, nothing changed: sync of C:\\*.* into " + dir().string() +
                               ": would fetch 2, unchanged 0, skipped 0, would delete 1; 3003 bytes in ",
                           0),
              0u)
        << log[3];

    // A folder not yet made: everything would be new, and the folder is still not made.
    rig.options.sync->folder = (rig.pc_dir() / "later").string();
    EXPECT_EQ(run(rig, {"/CD=SUB"}), 0);
    EXPECT_EQ(lines_starting(rig, "Would receive"), std::vector<std::string>{"Would receive IN.TXT (new, 6 bytes)"});
    EXPECT_NE(lines_starting(rig, "Dry run").at(0).find("sync of C:\\SUB\\*.* into "), std::string::npos);
    EXPECT_FALSE(fs::exists(rig.pc_dir() / "later"));
}

TEST_F(SyncDown, DeleteRemovesOnlyTheMasksFilesTheHandheldLacksAndNeverTheProgramsOwn) {
    // Two names that --delete may remove, the program's own configuration file, and a name too
    // long for DOS, which the handheld could not hold and whose absence there therefore proves
    // nothing.
    for (const char* name : {"GONE.DAT", "OTHER.TXT", "OSTRXFR.CFG", "long-name.data"}) write_file(dir() / name, "x");
    rig.options.sync = down(dir(), "*.DAT");
    EXPECT_EQ(run(rig, {}), 0) << "without --delete nothing goes";
    EXPECT_TRUE(fs::exists(dir() / "GONE.DAT"));

    rig.options.sync->delete_extra = true;
    // The wider mask brings OTHER.TXT into reach of the deletion. It also brings B.TXT, which the
    // first run left out.
    rig.options.sync->mask = "*.*";
    EXPECT_EQ(run(rig, {}), 0);
    EXPECT_FALSE(fs::exists(dir() / "GONE.DAT"));
    EXPECT_FALSE(fs::exists(dir() / "OTHER.TXT"));
    EXPECT_TRUE(fs::exists(dir() / "OSTRXFR.CFG"));
    EXPECT_TRUE(fs::exists(dir() / "long-name.data"));
    EXPECT_TRUE(fs::exists(dir() / "A.DAT"));
    EXPECT_EQ(lines_starting(rig, "Delete "),
              (std::vector<std::string>{"Delete GONE.DAT here (not on the handheld)",
                                        "Delete OTHER.TXT here (not on the handheld)"}));
    // A.DAT came with the *.DAT run and is unchanged now, B.TXT is fetched for the first time, and
    // GONE.DAT and OTHER.TXT are the two deleted.
    EXPECT_NE(lines_starting(rig, "Sync ").at(0).find("fetched 1, unchanged 1, skipped 0, deleted 2;"),
              std::string::npos);
}

TEST_F(SyncDown, AStoppedSyncKeepsTheFinishedFilesLeavesNoPartOneAndTheNextGoesOnFromThere) {
    // At 38400 baud and ten bits a byte, 3840 bytes pass in a second, so 200000 bytes take about
    // 52 seconds. The signal at 8 seconds comes long after the two small files and long before the
    // end.
    write_file(hh() / "C.BIN", blob(200000, 3));  // listed after B.TXT: A.DAT, B.TXT, C.BIN
    write_file(hh() / "D.TXT", "last");
    // Well into C.BIN (about a minute at 38400).
    const pc::Micros at = rig.machine.now() + 8 * pc::kMicrosPerSecond;
    // The signal is put on the simulated machine's schedule beforehand, because run() returns only
    // when the sync is over.
    rig.machine.scheduler().schedule_at(at, [&] { rig.machine.offer_host_signal(SIGINT); });
    EXPECT_EQ(run(rig, {}), 128 + SIGINT);
    // C.BIN was asked for and broken off, so it appears here but not among the 2 fetched in the
    // summary. D.TXT was never asked for.
    EXPECT_EQ(fetched(rig), (std::vector<std::string>{"A.DAT", "B.TXT", "C.BIN"}));
    EXPECT_EQ(read_file(dir() / "A.DAT"), read_file(hh() / "A.DAT"));
    EXPECT_EQ(mtime(dir() / "A.DAT"), 1700000000);
    EXPECT_EQ(read_file(dir() / "B.TXT"), "bee");
    EXPECT_FALSE(fs::exists(dir() / "C.BIN"));
    EXPECT_FALSE(fs::exists(dir() / "D.TXT"));
    // Temporary files begin with OLRX. One left behind would show that the stop skipped its
    // clean-up.
    for (const auto& e : fs::directory_iterator(dir()))
        EXPECT_NE(e.path().filename().string().rfind("OLRX", 0), 0u) << "temporary file left";
    EXPECT_EQ(lines_starting(rig, "ERROR: "), std::vector<std::string>{"ERROR: Receive - Interrupted by SIGINT."});
    EXPECT_NE(lines_starting(rig, "Sync ").at(0).find("fetched 2, unchanged 0"), std::string::npos);

    const std::size_t before = rig.requests('R').size();
    EXPECT_EQ(run(rig, {}), 0);
    // A.DAT and B.TXT agree in size and time, so the second run passes over them. C.BIN starts
    // again from its beginning, as no part of it was kept.
    EXPECT_EQ(fetched(rig, before), (std::vector<std::string>{"C.BIN", "D.TXT"}));
    EXPECT_EQ(read_file(dir() / "C.BIN"), read_file(hh() / "C.BIN"));
}

TEST_F(SyncDown, NamesThatCannotBeTakenAreSkippedWithALineAndTheRestMove) {
    // Names differing in case alone are two files on this host, so fetching B.TXT would put a
    // second file beside b.txt.
    write_file(dir() / "b.txt", "bee");  // the handheld's B.TXT in other letter case
    write_file(hh() / "OSTRXFR.LOG", "the handheld's own log");
    // Skipped names do not stop the run, but they show in its exit code, so a script can tell this
    // from a full sync.
    EXPECT_EQ(run(rig, {}), kResultSkipped);
    EXPECT_EQ(fetched(rig), std::vector<std::string>{"A.DAT"});
    EXPECT_EQ(
        lines_starting(rig, "WARNING: "),
        (std::vector<std::string>{"WARNING: Receive - B.TXT skipped: a file here has that name in other letter case.",
                                  "WARNING: Receive - OSTRXFR.LOG skipped: the program's own log file."}));
    EXPECT_NE(lines_starting(rig, "Sync ").at(0).find("fetched 1, unchanged 0, skipped 2"), std::string::npos);
}

TEST(SyncUp, SendsWhatIsNewLargerOrNewerAndNextTimeNothing) {
    peers::olnk::OlnkConfig config;
    // The handheld dates what it takes by its own clock. With a clock behind the PC's, the files
    // sent in the first run would look older than the PC's copies and go out again in the second.
    config.start_local_seconds = local_now();  // the handheld's clock is right
    Rig rig(config);
    const fs::path hh = rig.handheld_dir() / "C";
    const fs::path up = rig.pc_dir() / "up";
    // NEW.DAT is missing there, SIZE.DAT has 11 bytes against 5, and the two "same" files agree in
    // size, so the times set below decide about them. The long name does not fit DOS and is
    // skipped.
    write_file(up / "NEW.DAT", blob(2000, 1));
    write_file(up / "SIZE.DAT", "longer here");
    write_file(up / "NEWER.TXT", "same");
    write_file(up / "OLDER.TXT", "same");
    write_file(up / "long-name.text", "never sent");
    write_file(hh / "SIZE.DAT", "short");
    write_file(hh / "NEWER.TXT", "same");
    write_file(hh / "OLDER.TXT", "same");
    write_file(hh / "THERE.DAT", "stays");
    set_mtime(hh / "NEWER.TXT", 1700000000);
    // OLDER.TXT is the older copy here and the newer one there, so it must stay unsent although
    // the times differ. NEWER.TXT is the reverse case.
    set_mtime(up / "OLDER.TXT", 1700000000);
    SyncRequest request;
    request.up = true;
    request.folder = up.string();
    rig.options.sync = request;
    EXPECT_EQ(run(rig, {}), kResultSkipped);  // the long name
    // The files go out in the order of their names, not in the order they were written above.
    EXPECT_EQ(sent(rig), (std::vector<std::string>{"NEW.DAT", "NEWER.TXT", "SIZE.DAT"}));
    for (const char* name : {"NEW.DAT", "NEWER.TXT", "SIZE.DAT"}) EXPECT_EQ(read_file(hh / name), read_file(up / name));
    EXPECT_EQ(read_file(hh / "THERE.DAT"), "stays");
    EXPECT_TRUE(lines_starting(rig, "WARNING: Sync").empty());
    // The unchanged one is OLDER.TXT. THERE.DAT exists on the handheld alone and is in none of
    // these counts.
    EXPECT_NE(lines_starting(rig, "Sync ").at(0).find("sent 3, unchanged 1, skipped 1"), std::string::npos);

    const std::size_t before = rig.requests('T').size();
    rig.options.sync->delete_extra = true;
    EXPECT_EQ(run(rig, {}), kResultSkipped);
    EXPECT_TRUE(sent(rig, before).empty());
    EXPECT_FALSE(fs::exists(hh / "THERE.DAT")) << testing::PrintToString(rig.log_lines());
    EXPECT_EQ(lines_starting(rig, "Delete "), std::vector<std::string>{"Delete THERE.DAT on the handheld (not here)"});
    // The three files sent before now count as unchanged along with OLDER.TXT, which makes 4. The
    // long name is skipped again, so the exit code stays the same.
    EXPECT_NE(lines_starting(rig, "Sync ").at(0).find("sent 0, unchanged 4, skipped 1, deleted 1"), std::string::npos);
}

TEST(SyncUp, AHandheldClockBehindThePcsIsNamedWithTheFix) {
    Rig rig;  // the handheld's clock starts in 2025
    write_file(rig.pc_dir() / "up" / "NEW.DAT", "x");
    SyncRequest request;
    request.up = true;
    request.folder = (rig.pc_dir() / "up").string();
    rig.options.sync = request;
    // The late clock brings a warning and no failure: the file did arrive, so the run ends with 0.
    EXPECT_EQ(run(rig, {}), 0);
    EXPECT_EQ(lines_starting(rig, "WARNING: Sync"),
              std::vector<std::string>{"WARNING: Sync - the handheld dated NEW.DAT before this PC's copy: its clock is "
                                       "behind, and the next --sync-up sends such files again. /DATE /TIME set it."});
}

TEST(SyncConnect, FindsAHandheldAt9600AndSavesTheSpeedAsEveryCommandDoes) {
    peers::olnk::OlnkConfig config;
    config.baud = 9600;
    Rig rig(config);
    write_file(rig.handheld_dir() / "C" / "A.DAT", "a");
    rig.options.sync = down(rig.pc_dir());
    EXPECT_EQ(run(rig, {}), 0);
    EXPECT_EQ(rig.log_lines().front(), "Connected at 9600                ");
    // Index 3 stands for 9600 in the saved settings, so the next run can begin with that speed.
    EXPECT_EQ(rig.saved_config(rig.prog_dir())->speed_index, 3);
    EXPECT_EQ(read_file(rig.pc_dir() / "A.DAT"), "a");
}

TEST(SyncMask, OnlyAPlainNameWithWildcardsIsAMask) {
    struct Case {
        std::string_view mask;
        bool good;
    };
    // Eight characters before the dot are the limit, so ABCDEFGH passes and ABCDEFGHI does not. A
    // drive, a folder in either slash style, a control character and the empty mask are refused.
    // The escape \x1B ends at the dot, which is no hex digit.
    for (const Case c : {Case{"*.*", true}, Case{"JOB?.DAT", true}, Case{"ABCDEFGH.TXT", true}, Case{"", false},
                         Case{"ABCDEFGHI.TXT", false}, Case{"C:*.*", false}, Case{"SUB\\*.*", false},
                         Case{"../*.*", false}, Case{"A\x1B.DAT", false}}) {
        // check_sync_mask returns the complaint as text, so an empty result means a good mask.
        EXPECT_EQ(check_sync_mask(c.mask).empty(), c.good) << c.mask;
    }
}

TEST(SyncFolder, AFolderThatIsNotThereEndsTheRunWithAClearLine) {
    Rig rig;
    write_file(rig.handheld_dir() / "C" / "A.DAT", "a");
    // Two levels are missing. The last level alone would be made, but not the one above it, so the
    // sync ends before it asks for a file.
    rig.options.sync = down(rig.pc_dir() / "missing" / "deeper");
    EXPECT_EQ(run(rig, {}), kResultWriteFailed);
    EXPECT_EQ(lines_starting(rig, "ERROR: "),
              std::vector<std::string>{"ERROR: Sync - no folder '" + (rig.pc_dir() / "missing" / "deeper").string() +
                                       "' here (it is made only when the folder above it exists)."});
    EXPECT_TRUE(rig.requests('R').empty());
}

}  // namespace
}  // namespace ostrxfr
