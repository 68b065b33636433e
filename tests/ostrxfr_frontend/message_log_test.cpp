// The message writer and the log's creation and trimming.
#include "ostrxfr/frontend/message_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ostrxfr/frontend/program_identity.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "temp_dir.h"

namespace ostrxfr {
namespace {

using ostrxfr_test::read_file;
using ostrxfr_test::TempDir;
using ostrxfr_test::write_file;

// Tests compare this line byte for byte, so its padding and CRLF must match what the log writer
// puts at the top of a log it creates or trims.
const std::string kHeader = "OSTRXFR.LOG                Ver. 2.00        " + std::string(kNotice) + "\r\n";

// Each test gets its own temporary folder, which serves as the working directory, with the program
// directory "prog" beneath it. Member order matters: `log` is built from `machine`, so `machine`
// has to be declared first.
class MessageLogTest : public ::testing::Test {
protected:
    MessageLogTest() {
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().set_native(true);
        // A fixed start, 03:04:05 on that day, makes the stamps predictable.
        machine.dos().set_start_time(1735689600 + 3 * 3600 + 4 * 60 + 5);  // 2025-01-01
        machine.console().capture(true);
        std::filesystem::create_directories(work.path() / "prog");
    }
    std::string prog() const { return work.prefix() + "prog/"; }
    // Builds the expected entry prefix from the machine's clock at the moment of the call, so it
    // matches an entry only while the clock still shows the second in which that entry was
    // written.
    std::string stamp() {
        const pc::DosDate d = machine.dos().get_date();
        const pc::DosTime t = machine.dos().get_time();
        return format_text("%02d/%02d/%02d %2d:%02d:%02d  ", d.day, d.month, d.year - 1900, t.hour, t.minute, t.second);
    }
    // A log of exactly `size` bytes made of numbered 20-byte lines.
    static std::string numbered_log(std::size_t size) {
        std::string s;
        // Each line is 5 + 13 + 2 = 20 bytes, so line n starts at byte 20 * n, which the offsets
        // in the trimming tests rely on.
        for (int n = 0; s.size() < size; ++n) s += format_text("line %013d\r\n", n);
        s.resize(size);
        return s;
    }

    TempDir work;
    pc::Machine machine;
    MessageLog log{machine.dos(), machine.console()};
};

TEST_F(MessageLogTest, FirstRunCreatesLogWithHeaderInWorkingDirectory) {
    log.prepare_log(prog(), work.prefix());
    EXPECT_EQ(log.log_path(), work.prefix() + "OSTRXFR.LOG");
    EXPECT_EQ(read_file(work.path() / "OSTRXFR.LOG"), kHeader);

    // The first flag selects the screen, the second the log. The text has no newline, so the entry
    // stays open until the lone "\n" below ends it; that one adds CRLF to the log but no second
    // stamp.
    log.emit_message(1, 1, "Transmit A.DAT ");
    log.emit_message(1, 1, "\n");
    log.emit_message(0, 1, "Found config file X\n");
    log.emit_message(1, 0, "screen only\n");
    EXPECT_EQ(read_file(work.path() / "OSTRXFR.LOG"),
              kHeader + stamp() + "Transmit A.DAT \r\n" + stamp() + "Found config file X\r\n");
    EXPECT_EQ(machine.console().output(), "Transmit A.DAT \nscreen only\n");
    EXPECT_EQ(stamp(), "01/01/125  3:04:05  ");  // years since 1900
}

TEST_F(MessageLogTest, ScreenOffStillLogsAndTextIsNeverAFormat) {
    log.prepare_log(prog(), work.prefix());
    log.set_screen_output(false);
    // The screen flag is set here, yet the console stays empty because screen output is off. The
    // percent signs must come out unchanged in the log.
    log.emit_message(1, 1, "100%s done %d\n");
    EXPECT_EQ(machine.console().output(), "");
    EXPECT_EQ(read_file(work.path() / "OSTRXFR.LOG"), kHeader + stamp() + "100%s done %d\r\n");
}

TEST_F(MessageLogTest, LogOfThresholdSizeIsKept) {
    // Exactly at the limit: 1024 whole lines. The file must stay byte for byte as it was, without
    // even a header being added.
    const std::string old = numbered_log(20480);
    write_file(work.path() / "OSTRXFR.LOG", old);
    log.prepare_log(prog(), work.prefix());
    EXPECT_EQ(read_file(work.path() / "OSTRXFR.LOG"), old);
}

TEST_F(MessageLogTest, LongerLogIsTrimmedToHeaderAndWholeLinesAfterKeepOffset) {
    const std::string old = numbered_log(20481);  // ends in a partial line
    write_file(work.path() / "OSTRXFR.LOG", old);
    log.prepare_log(prog(), work.prefix());

    // 15360 is inside line 768 (768 * 20 = 15360 is its first byte, so the straddling piece
    // is that whole line); whole lines 769 .. 1023 follow; the partial last line is dropped.
    const std::size_t first_kept = old.find('\n', 15360) + 1;
    const std::size_t last_end = old.rfind('\n') + 1;
    const std::string expected = kHeader + old.substr(first_kept, last_end - first_kept);
    EXPECT_EQ(read_file(work.path() / "OSTRXFR.LOG"), expected);
    EXPECT_EQ(expected.substr(kHeader.size(), 18), "line 0000000000769");
    EXPECT_FALSE(std::filesystem::exists(work.path() / "OSTRXFR.LOA"));
}

TEST_F(MessageLogTest, LogOnlyInProgramDirectoryIsUsedAndTrimmedThere) {
    write_file(work.path() / "prog" / "OSTRXFR.LOG", numbered_log(30000));
    log.prepare_log(prog(), work.prefix());
    EXPECT_EQ(log.log_path(), prog() + "OSTRXFR.LOG");
    EXPECT_FALSE(std::filesystem::exists(work.path() / "OSTRXFR.LOG"));
    const std::string trimmed = read_file(work.path() / "prog" / "OSTRXFR.LOG");
    EXPECT_EQ(trimmed.substr(0, kHeader.size()), kHeader);
    // Strictly less, because the line at the keep offset is dropped as well: 30000 - 15380 leaves
    // 14620 bytes after the header.
    EXPECT_LT(trimmed.size(), 30000u - 15360u + kHeader.size());
    EXPECT_FALSE(std::filesystem::exists(work.path() / "prog" / "OSTRXFR.LOA"));
}

TEST_F(MessageLogTest, WorkingDirectoryLogWinsOverProgramDirectoryLog) {
    write_file(work.path() / "prog" / "OSTRXFR.LOG", "program\r\n");
    write_file(work.path() / "OSTRXFR.LOG", "working\r\n");
    log.prepare_log(prog(), work.prefix());
    // A lone newline is logged without a stamp, so the exact contents can be compared below.
    log.emit_message(0, 1, "\n");
    EXPECT_EQ(log.log_path(), work.prefix() + "OSTRXFR.LOG");
    EXPECT_EQ(read_file(work.path() / "OSTRXFR.LOG"), "working\r\n\r\n");
    EXPECT_EQ(read_file(work.path() / "prog" / "OSTRXFR.LOG"), "program\r\n");
}

TEST_F(MessageLogTest, NewLogGoesToTheProgramDirectoryWhenTheWorkingDirectoryCannotBeWritten) {
    // The "missing" folder is never created, so no log can be made there and the program directory
    // is the fallback.
    log.prepare_log(prog(), work.prefix() + "missing/");
    log.emit_message(0, 1, "kept\n");
    EXPECT_EQ(log.log_path(), prog() + "OSTRXFR.LOG");
    const std::string text = read_file(work.path() / "prog" / "OSTRXFR.LOG");
    EXPECT_EQ(text.substr(0, kHeader.size()), kHeader);
    EXPECT_EQ(text.substr(text.size() - 6), "kept\r\n");
}

TEST_F(MessageLogTest, UnwritableLogStillWritesTheConsole) {
    // Neither folder exists, so there is no place for a log. Preparing it and emitting to it must
    // still not stop the message from reaching the screen.
    log.prepare_log(work.prefix() + "missing/", work.prefix() + "missing/");
    log.emit_message(1, 1, "ERROR: x\n");
    EXPECT_EQ(machine.console().output(), "ERROR: x\n");
}

TEST_F(MessageLogTest, LogNamedByTheUserIsMadeAndTrimmedWhereverItIs) {
    // A new one gets the header; a long one is trimmed in place, its backup (the last letter
    // A, or B for a name that ends in A) gone afterwards; neither folder gets OSTRXFR.LOG.
    struct Case {
        std::string name;
        // Zero means that no file exists before the run.
        std::size_t old_size;
        // Only the last letter changes and the rest keeps its case. A name already ending in A
        // needs B, or the backup would be the log itself.
        std::string backup;
    };
    for (const Case& c :
         {Case{"run.log", 0, "run.loA"}, Case{"run.log", 30000, "run.loA"}, Case{"RUN.LOA", 30000, "RUN.LOB"}}) {
        std::filesystem::create_directories(work.path() / "logs");
        const std::filesystem::path file = work.path() / "logs" / c.name;
        if (c.old_size) write_file(file, numbered_log(c.old_size));
        // The same `log` object serves all the cases, so each call must switch it to the new path.
        log.prepare_log_at(file.string());
        log.emit_message(0, 1, "kept\n");
        EXPECT_EQ(log.log_path(), file.string());
        const std::string text = read_file(file);
        EXPECT_EQ(text.substr(0, kHeader.size()), kHeader) << c.name;
        // The 40 spare bytes cover the one new entry, a 20-byte stamp plus 6 bytes of text. The
        // zero case is separate because 0 - 15360 would wrap around in an unsigned type.
        EXPECT_LT(text.size(), (c.old_size ? c.old_size - 15360 : 0) + kHeader.size() + 40) << c.name;
        EXPECT_EQ(text.substr(text.size() - 6), "kept\r\n") << c.name;
        if (c.old_size) {
            EXPECT_NE(text.find("line 0000000001499\r\n"), std::string::npos) << c.name << ": the old tail is kept";
        }
        EXPECT_FALSE(std::filesystem::exists(work.path() / "logs" / c.backup)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(work.path() / "OSTRXFR.LOG"));
        EXPECT_FALSE(std::filesystem::exists(work.path() / "prog" / "OSTRXFR.LOG"));
        // Clears the folder so that the next case, which may reuse the name, starts without an old
        // log.
        std::filesystem::remove_all(work.path() / "logs");
    }
}

}  // namespace
}  // namespace ostrxfr
