// The date-and-time screen: zone arithmetic, UTC texts, the ZDA sentences it sends, its
// placeholders while a reply is awaited, and the screen without a free timer.
#include "quendal/screens/date_time.h"

#include <gtest/gtest.h>

#include <string>

#include "quendal/core/clock_texts.h"
#include "quendal/ui/key_readers.h"
#include "tests/support/app_rig.h"

namespace {

using quendal::Screen;
using quendal_test::AppRig;

// The month is fixed at November 2023, so expected dates such as 14,11,2023 follow from the day
// given here. A failed ASSERT leaves just this helper, and the calling test goes on.
void set_clock(AppRig& rig, int day, int hour, int minute, int second) {
    ASSERT_EQ(rig.machine.dos().set_date(2023, 11, day), 0);
    ASSERT_EQ(rig.machine.dos().set_time(hour, minute, second, 0), 0);
}

// Writes the zone straight into the program's state and sends nothing. Hours and minutes are
// stored apart: three and a half hours west goes in as -3 and 30.
void set_zone_state(AppRig& rig, int hours, int minutes) {
    rig.state().zone_hours = static_cast<std::int16_t>(hours);
    rig.state().zone_minutes = static_cast<std::int16_t>(minutes);
}

// Row `row` of the screen as the text grid reads it, trailing blanks dropped.
std::string row_of(const std::vector<std::string>& text, int row) {
    // The row must exist, since operator[] does no bounds check. Leading blanks stay, so column
    // numbers still hold, but substr(20) on the result throws if the trimmed row has fewer than 20
    // characters.
    std::string r = text[static_cast<std::size_t>(row)];
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

TEST(ZoneOffset, MinutesTakeTheSignOfTheHoursAndSplitBack) {
    struct Case {
        int hours, minutes, total;
        const char* text;
    };
    const Case cases[] = {
        // clang-format off
        {-3, 30, -210, "-03:30   "},
        {5, 45, 345, "+05:45   "},
        {0, 0, 0, "+00:00   "},
        {-12, 0, -720, "-12:00   "},
        // clang-format on
    };
    // Goes both ways through the helpers: -3 and 30 become -(3 * 60 + 30) = -210, and -210 must
    // split into -3 and 30 again. The zone text is padded with blanks to nine characters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quendal::zone_to_minutes(c.hours, c.minutes), c.total);
        const quendal::ZoneSplit split = quendal::split_zone_minutes(c.total);
        EXPECT_EQ(split.hours, c.hours);
        EXPECT_EQ(split.minutes, c.minutes);
        EXPECT_EQ(quendal::zone_text(split.hours, split.minutes), c.text);
    }
    // Below an hour west the sign is lost: hours 0 carry none.
    const quendal::ZoneSplit west = quendal::split_zone_minutes(-30);
    EXPECT_EQ(west.hours, 0);
    EXPECT_EQ(west.minutes, 30);
    EXPECT_EQ(quendal::zone_text(west.hours, west.minutes), "+00:30   ");
}

TEST(UtcTexts, LocalTimeLessTheZone) {
    AppRig rig;
    set_clock(rig, 15, 0, 30, 0);
    set_zone_state(rig, 1, 0);
    EXPECT_EQ(quendal::utc_clock_text(rig.app), "23:30:00");
    EXPECT_EQ(quendal::utc_zda_time_now(rig.app), "233000.00");
    // Hours -3 and minutes 30 (each with its own sign): local + 27 h - 30 min.
    set_zone_state(rig, -3, 30);
    EXPECT_EQ(quendal::utc_clock_text(rig.app), "03:00:00");
    set_zone_state(rig, 5, 45);
    EXPECT_EQ(quendal::utc_zda_time_now(rig.app), "184500.00");
}

TEST(SetTime, SendsUtcWithItsOwnDateAndRequeriesAfterFourSeconds) {
    AppRig rig;
    set_clock(rig, 15, 12, 0, 0);
    set_zone_state(rig, 1, 0);
    // The scripted wait of five seconds outlasts the timer of about four, so the loop below gets
    // its timer before the keys run out.
    rig.keys = {"@5000"};
    rig.run([&] {
        EXPECT_EQ(quendal::set_time(rig.app, 1800), 1);  // local 00:30:00
        // Re-query is the screen's: wait for the one-shot timer as the screen would.
        for (;;) {
            // An expired timer arrives through the same call as a key, with the timer's id as the
            // code. Whatever else comes first is dropped.
            const quendal::KeyCode k = quendal::wait_key_or_timer(rig.app);
            if (k == rig.app.date_time.requery_timer) break;
        }
    });
    ASSERT_GE(rig.sent.size(), 1u);
    // UTC 23:30:00 is still the day before the handheld's local date.
    EXPECT_EQ(rig.sent[0], "$ECZDA,233000.00,14,11,2023,1,0");
    EXPECT_EQ(row_of(rig.text(), 3), "                    00:30:00");
    const auto& w = rig.waits;
    ASSERT_FALSE(w.empty());
    // The timer fires after 73 ticks: about four seconds after the command.
    EXPECT_GE(rig.machine.elapsed_ms(), 3900);
    // A PC timer tick lasts about 54.9 ms, so 73 ticks make about 4010 ms. The window leaves room
    // for a first tick that is already partly gone.
    EXPECT_LE(rig.machine.elapsed_ms(), 4200);
}

TEST(SetDate, TwoDigitYearsCoverAHundredYearsFrom1998) {
    struct Case {
        const char* typed;
        const char* sent_date;
    };
    const Case cases[] = {
        {"05/06/97", "05,06,2097"},
        {"05/06/01", "05,06,2001"},
        {"05/06/98", "05,06,1998"},
        {"05/06/99", "05,06,1999"},
    };
    // The two digits cover 1998 to 2097: 98 is the first year and 97 the last, so the cases sit on
    // both sides of the seam. A new rig for each case keeps the count of sent sentences and the
    // timer from carrying over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AppRig rig;
        set_clock(rig, 15, 0, 30, 0);
        set_zone_state(rig, 1, 0);
        rig.run([&] { EXPECT_EQ(quendal::set_date(rig.app, c.typed), 1); });
        // One sentence and no query yet: the query is left to the one-shot timer, whose id must be
        // nonzero because 0 stands for no timer.
        ASSERT_EQ(rig.sent.size(), 1u);
        EXPECT_EQ(rig.sent[0], std::string("$ECZDA,233000.00,") + c.sent_date + ",1,0");
        EXPECT_NE(rig.app.date_time.requery_timer, 0);
        EXPECT_EQ(row_of(rig.text(), 4), std::string("                    ") + c.typed);
    }
}

TEST(SetZone, ThirtyMinutesWestIsShownAndSentAsPlusZeroThirty) {
    AppRig rig;
    set_clock(rig, 15, 12, 0, 0);
    // The argument is in minutes, negative to the west. The time sent is worked out from the full
    // -30, 12:00 + 0:30 = 12:30, although the zone fields carry 0 and 30.
    rig.run([&] { EXPECT_EQ(quendal::set_zone(rig.app, -30), 1); });
    ASSERT_EQ(rig.sent.size(), 2u);
    // The time sent is local less the offset: 30 minutes ahead of local time.
    EXPECT_EQ(rig.sent[0], "$ECZDA,123000.00,15,11,2023,0,30");
    EXPECT_EQ(rig.sent[1], "$ECGPQ,ZDA");
    EXPECT_EQ(row_of(rig.text(), 2), "                   +00:30");
}

TEST(SetZone, AZoneEastOfMidnightSendsYesterdaysDate) {
    AppRig rig;
    set_clock(rig, 15, 0, 30, 0);
    rig.run([&] { EXPECT_EQ(quendal::set_zone(rig.app, 60), 1); });
    ASSERT_GE(rig.sent.size(), 1u);
    // 00:30 on the 15th less 60 minutes is 23:30 on the 14th, so the day has to step back together
    // with the time.
    EXPECT_EQ(rig.sent[0], "$ECZDA,233000.00,14,11,2023,1,0");
}

TEST(SetZone, AFailedSendShowsMessage115AndSkipsTheQuery) {
    AppRig rig;
    set_clock(rig, 15, 12, 0, 0);
    rig.refuse = [](std::string_view) { return true; };
    rig.keys = {"Esc"};
    rig.run([&] { EXPECT_EQ(quendal::set_zone(rig.app, 60), 0); });
    // The refused sentence is still recorded, so a count of one means that the query was not even
    // tried.
    EXPECT_EQ(rig.sent.size(), 1u);
    EXPECT_TRUE(rig.notice_shown(rig.app.messages.text(115)));
}

// The screen run from the home screen's place on the stack.
void run_screen(AppRig& rig) {
    // The date-and-time screen takes itself off the stack when it ends, so it is pushed before the
    // call, with Home beneath it to come back to.
    rig.app.screens.push(Screen::Home);
    rig.app.screens.push(Screen::DateTime);
    rig.run([&] { quendal::date_time_screen(rig.app); });
}

// Acts as the receiver's ZDA reply would: stores the zone and shows it while the screen is in front.
void reply_zda(AppRig& rig, int hours, int minutes) {
    set_zone_state(rig, hours, minutes);
    rig.state().zda_day = 15;
    rig.state().zda_month = 11;
    rig.state().zda_year = 2023;
    // With an editor or a message box in front, the reply just updates the state, so that nothing
    // is drawn over that box.
    if (rig.app.screens.top() == Screen::DateTime) quendal::show_zone_date_time(rig.app);
}

TEST(DateTimeScreen, QueriesOnEntryAndShowsTheReply) {
    AppRig rig;
    set_clock(rig, 15, 9, 15, 0);
    bool replied = false;
    rig.on_wait = [&] {
        if (!replied && rig.machine.elapsed_ms() > 100) {
            replied = true;
            reply_zda(rig, -3, 30);
        }
    };
    rig.keys = {"@2500", "Esc"};
    run_screen(rig);
    ASSERT_GE(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0], "$ECGPQ,ZDA");
    const auto before_esc = rig.waits.back().text;
    const std::string title = rig.app.messages.text(73);  // its end letters touch the title lines
    // With letters 8 pixels wide, a title centred on x = 120 starts at 120 - 4 * size. The
    // comparison leaves out the first letter and so starts 8 further on, at 128 - 4 * size; for
    // ten letters that is 88.
    EXPECT_TRUE(quendal_test::text_on(rig.waits.back().surface, 128 - 4 * static_cast<int>(title.size()), 0,
                                      title.substr(1, title.size() - 2)));
    EXPECT_EQ(row_of(before_esc, 2).substr(0, 4), "Zone");
    EXPECT_EQ(row_of(before_esc, 2).substr(19), "-03:30");
    EXPECT_EQ(row_of(before_esc, 3).substr(20), " 9:15:01");  // the one-second refresh
    EXPECT_EQ(row_of(before_esc, 4).substr(20), "15/11/23");
    EXPECT_EQ(row_of(before_esc, 6).substr(20), "11:45:01");  // local + 3 h - 30 min
    EXPECT_EQ(rig.app.screens.top(), Screen::Home);
    EXPECT_EQ(rig.app.date_time.clock_timer, 0);  // deleted on the way out
    for (const auto& t : rig.app.timers.table) EXPECT_EQ(t.in_use, 0);
}

TEST(DateTimeScreen, DateChangeShowsPlaceholderUntilTheReplyAfterTheRequery) {
    AppRig rig;
    set_clock(rig, 15, 9, 15, 0);
    reply_zda(rig, 1, 0);
    bool replied = false;
    std::vector<std::string> while_waiting;
    rig.on_wait = [&] {
        // Takes its picture between the change and the re-query: one ZDA sent, and so far just the
        // query made on entry. Later waits overwrite it, so the last picture from that span
        // remains.
        if (rig.count_sent("$ECZDA") == 1 && rig.count_sent("$ECGPQ,ZDA") == 1 &&
            rig.app.screens.top() == Screen::DateTime)
            while_waiting = rig.text();
        if (!replied && rig.count_sent("$ECGPQ,ZDA") == 2) {
            replied = true;
            reply_zda(rig, 1, 0);
        }
    };
    // D, then type 01/02/03 over the template, Enter; let the re-query come; leave.
    rig.keys = {"D", "0", "1", "0", "2", "0", "3", "Enter", "@6000", "Esc"};
    run_screen(rig);
    ASSERT_EQ(rig.count_sent("$ECZDA"), 1u);
    EXPECT_EQ(rig.sent[1], "$ECZDA,081500.00,01,02,2003,1,0");
    ASSERT_FALSE(while_waiting.empty());
    EXPECT_EQ(row_of(while_waiting, 4).substr(20), "--/--/--");
    EXPECT_EQ(row_of(while_waiting, 6).substr(20), "08:15:00");  // UTC stops refreshing
    EXPECT_EQ(rig.count_sent("$ECGPQ,ZDA"), 2u);                 // the re-query after 4 s
    const auto last = rig.waits.back().text;
    EXPECT_EQ(row_of(last, 4).substr(20), "15/11/23");
    EXPECT_NE(row_of(last, 6).substr(20), "08:15:00");  // refreshing again
    EXPECT_EQ(rig.app.date_time.awaiting_reply, 0);
}

TEST(DateTimeScreen, TimeChangeShowsUtcPlaceholder) {
    AppRig rig;
    set_clock(rig, 15, 9, 15, 0);
    reply_zda(rig, 1, 0);
    std::vector<std::string> after;
    rig.on_wait = [&] {
        if (rig.count_sent("$ECZDA") == 1 && after.empty() && rig.app.screens.top() == Screen::DateTime)
            after = rig.text();
    };
    // The pause of 1.5 seconds outlasts a one-second refresh but not the four-second timer, so the
    // placeholder has to survive a refresh before any re-query is due.
    rig.keys = {"T", "0", "0", "3", "0", "0", "0", "Enter", "@1500", "Esc"};
    run_screen(rig);
    ASSERT_EQ(rig.count_sent("$ECZDA"), 1u);
    EXPECT_EQ(rig.sent[1], "$ECZDA,233000.00,14,11,2023,1,0");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(row_of(after, 6).substr(20), "--:--:--");
    EXPECT_EQ(row_of(rig.waits.back().text, 6).substr(20), "--:--:--");  // still, with no reply
}

TEST(DateTimeScreen, ZoneEditorStartsFromTheSignedMinutes) {
    AppRig rig;
    set_clock(rig, 15, 12, 0, 0);
    reply_zda(rig, -3, 30);
    std::vector<std::string> editor;
    rig.on_wait = [&] {
        if (editor.empty() && rig.app.screens.top() == Screen::EditorShown) editor = rig.text();
    };
    rig.keys = {"O", "+", "0", "5", "4", "5", "Enter", "Esc"};
    run_screen(rig);
    ASSERT_FALSE(editor.empty());
    EXPECT_NE(row_of(editor, 1).find("-03:30"), std::string::npos);
    ASSERT_EQ(rig.count_sent("$ECZDA"), 1u);
    EXPECT_EQ(rig.sent[1], "$ECZDA,061500.00,15,11,2023,5,45");
    EXPECT_EQ(rig.sent[2], "$ECGPQ,ZDA");
}

TEST(DateTimeScreen, DateEditorStartsFromTheReceiversDateOrTheHandheldsWithoutOne) {
    struct Case {
        int year;
        const char* start;
    };
    // 1998 and 2097 are the ends of the span that two digits can express, so the receiver's date
    // is used. 0 and 2150 lie outside it, and the handheld's date is offered instead. The
    // receiver's 9 October differs from the handheld's 15 November to show which one was taken.
    const Case cases[] = {{2097, "09/10/97"}, {1998, "09/10/98"}, {0, "15/11/23"}, {2150, "15/11/23"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        AppRig rig;
        set_clock(rig, 15, 12, 0, 0);
        rig.state().zda_day = 9;
        rig.state().zda_month = 10;
        rig.state().zda_year = static_cast<std::int16_t>(c.year);
        std::vector<std::string> editor;
        rig.on_wait = [&] {
            if (editor.empty() && rig.app.screens.top() == Screen::EditorShown) editor = rig.text();
        };
        rig.keys = {"d", "Esc", "Esc"};
        run_screen(rig);
        ASSERT_FALSE(editor.empty());
        EXPECT_NE(row_of(editor, 1).find(c.start), std::string::npos) << row_of(editor, 1);
        EXPECT_EQ(rig.count_sent("$ECZDA"), 0u);  // Esc: nothing sent
    }
}

TEST(DateTimeScreen, ARequeryDueWhileAwayIsSentOnTheNextVisit) {
    AppRig rig;
    set_clock(rig, 15, 12, 0, 0);
    // The first Esc comes well before the four seconds are up, so the timer is still running when
    // the screen closes. The keys after it serve the second visit.
    rig.keys = {"D", "0", "1", "0", "2", "0", "3", "Enter", "Esc", "@10", "Esc"};
    rig.app.screens.push(Screen::Home);
    rig.app.screens.push(Screen::DateTime);
    std::size_t queries_before_return = 0;
    rig.run([&] {
        quendal::date_time_screen(rig.app);
        // Five seconds on another screen: the one-shot timer expires unseen.
        const std::int32_t until = rig.machine.elapsed_ms() + 5000;
        while (rig.machine.elapsed_ms() < until) rig.machine.idle();
        queries_before_return = rig.count_sent("$ECGPQ,ZDA");
        rig.app.screens.push(Screen::DateTime);
        quendal::date_time_screen(rig.app);
    });
    EXPECT_EQ(queries_before_return, 1u);         // the first entry's only
    EXPECT_EQ(rig.count_sent("$ECGPQ,ZDA"), 3u);  // the second entry's and the late re-query
    for (const auto& t : rig.app.timers.table) EXPECT_EQ(t.in_use, 0);
}

TEST(DateTimeScreen, NoFreeTimerShowsMessage116AndTheScreenStillWorks) {
    AppRig rig;
    set_clock(rig, 15, 12, 0, 0);
    // The first Esc closes the notice shown on entry, the next one the notice after the date
    // change, and the last one leaves the screen.
    rig.keys = {"Esc", "D", "0", "1", "0", "2", "0", "3", "Enter", "Esc", "Esc"};
    rig.app.screens.push(Screen::Home);
    rig.app.screens.push(Screen::DateTime);
    rig.run([&] {
        // Five timers fill the table, so there is none left when the screen asks for its own.
        for (int i = 0; i < 5; ++i) ASSERT_NE(quendal::create_timer(rig.app, 0, 60000, 0), 0);
        quendal::date_time_screen(rig.app);
    });
    ASSERT_FALSE(rig.waits.empty());
    EXPECT_TRUE(rig.notice_shown(rig.app.messages.text(116)));
    // The date change re-queries at once, after showing 116 again.
    EXPECT_EQ(rig.count_sent("$ECZDA"), 1u);
    EXPECT_EQ(rig.count_sent("$ECGPQ,ZDA"), 2u);
    int notices = 0;
    // Several waits in a row can have the same box in front, so a notice is counted where the box
    // follows some other screen.
    for (std::size_t i = 0; i < rig.waits.size(); ++i)
        if (rig.waits[i].top == Screen::MessageBoxShown && (i == 0 || rig.waits[i - 1].top != Screen::MessageBoxShown))
            ++notices;
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(rig.app.screens.top(), Screen::Home);
}

}  // namespace
