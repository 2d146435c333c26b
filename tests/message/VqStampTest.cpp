/*
 * Checks the parsers and builders for trace stamps, message ids and dates. Each test feeds header
 * text to Parse and reads back fields, or sets fields and calls Assemble to check the written
 * text. VqStamp exposes a VqDateTime through Date, so a stamp without a valid date shows the same
 * epoch fallback that VqDateTime gives on bad input. Id creation is also run from several threads
 * at once, and one test changes TZ and restores it before checking results.
 */
#include "message/VqDateTime.h"
#include "message/VqMsgId.h"
#include "message/VqStamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "TestUtil.h"

namespace {

TEST(VqStamp, CutsClausesAndDate) {
    struct Case {
        const char* text;
        const char* from;
        const char* by;
        const char* via;
        const char* with;
        const char* id;
        const char* forr;
        int day;
    };
    // Clause keywords match without case. Text inside a closed comment belongs to the value, so a
    // "by" or ';' there splits nothing. A keyword that was already used ("by", "from") stays in
    // the current value, and text before the first keyword is dropped. The date follows the last
    // ';' outside comments, so "a; junk" stays in from, and a missing date leaves day 1 of the
    // epoch.
    const Case cases[] = {
        {"from A by B with SMTP id X for <u@d>; Tue, 3 Feb 2009 10:11:12 +0100", "A", "B", "",
         "SMTP", "X", "<u@d>", 3},
        {"from mail.x (mail.x [1.2.3.4] helo by me) by mx.y; 1 Jan 2001 00:00 GMT",
         "mail.x (mail.x [1.2.3.4] helo by me)", "mx.y", "", "", "", "", 1},
        {"by a for <u@d> by b; 2 Feb 2002 00:00 GMT", "", "a", "", "", "", "<u@d> by b", 2},
        {"FROM A BY B WITH ESMTP ID 7 FOR <x@y>; 2 Feb 2002 00:00 GMT", "A", "B", "", "ESMTP", "7",
         "<x@y>", 2},
        {"from a by b", "a", "b", "", "", "", "", 1},
        {"from a; junk; 5 May 2005 05:05 GMT", "a; junk", "", "", "", "", "", 5},
        {"from a\r\n\tby b\r\n via c; 4 Apr 2004 04:04 GMT", "a", "b", "c", "", "", "", 4},
        {"noise from a id 1 from b", "a", "", "", "", "1 from b", "", 1},
        {"from (unclosed comment by b", "(unclosed comment", "b", "", "", "", "", 1},
        // A ')' after the ';' closes nothing: the '(' word ends at the next blank.
        {"from x (c by y; 1 Jan 2001 00:00 GMT)", "x (c", "y", "", "", "", "", 1},
        {"from mx (unclosed by relay.example.com for <ann@example.com>; 3 Mar 2003 00:00 +0100 "
         "(CET)",
         "mx (unclosed", "relay.example.com", "", "", "", "<ann@example.com>", 3},
        {"from (a b) by (c d; 4 Apr 2004 00:00 GMT (e)", "(a b)", "(c d", "", "", "", "", 4},
        {"from a (b ( c) by d", "a (b ( c)", "d", "", "", "", "", 1},
        {"from x (c; d) by z; 2 Jan 2001 00:00 GMT", "x (c; d)", "z", "", "", "", "", 2},
        {"", "", "", "", "", "", "", 1},
    };
    for (const Case& c : cases) {
        VqStamp s{VqString(c.text)};
        s.Parse();
        EXPECT_EQ(S(s.From()), c.from) << c.text;
        EXPECT_EQ(S(s.By()), c.by) << c.text;
        EXPECT_EQ(S(s.Via()), c.via) << c.text;
        EXPECT_EQ(S(s.With()), c.with) << c.text;
        EXPECT_EQ(S(s.Id()), c.id) << c.text;
        EXPECT_EQ(S(s.For()), c.forr) << c.text;
        EXPECT_EQ(s.Date().Day(), c.day) << c.text;
        // Parsing alone never marks the stamp as modified.
        EXPECT_FALSE(s.IsModified()) << c.text;
    }
}

TEST(VqStamp, StampWithoutDateHasTheEpoch) {
    VqStamp s{VqString("from a by b")};
    EXPECT_NE(s.Date().Year(), 1970);  // a new stamp holds the current time
    // Parse with no date resets the date to the epoch with zone 0, replacing the time set at
    // construction.
    s.Parse();
    EXPECT_EQ(s.Date().Year(), 1970);
    EXPECT_EQ(s.Date().Zone(), 0);
}

TEST(VqStamp, AssemblesAndFolds) {
    VqStamp s{VqString("from a by b; Thu, 1 Jan 1970 00:00:00 +0000")};
    s.Parse();
    // The new clause is written in its place between the by clause and the date.
    s.SetWith("SMTP");
    s.Assemble();
    EXPECT_EQ(S(s.AsString()), "from a by b with SMTP; Thu, 1 Jan 1970 00:00:00 +0000");
    s.SetFrom("host.example.org (host.example.org [192.0.2.1])");
    s.SetFor("<someone.with.a.long.name@example.org>");
    // Once the text is long, Assemble wraps it at blanks with a line break followed by one space.
    s.Assemble();
    EXPECT_EQ(S(s.AsString()),
              "from host.example.org (host.example.org [192.0.2.1]) by b with\n"
              " SMTP for <someone.with.a.long.name@example.org>; Thu, 1 Jan 1970 00:00:00\n"
              " +0000");
}

TEST(VqMsgId, ParsesLocalPartAndDomain) {
    struct Case {
        const char* text;
        const char* local;
        const char* domain;
    };
    // Comments and blanks inside the brackets are dropped ("a (c) . b" gives "a.b"). A quoted
    // local part keeps its quotes, a domain literal stays bracketed, text without angle brackets
    // yields nothing, and a missing '@' leaves the domain empty.
    const Case cases[] = {
        {"<abc.def@example.com>", "abc.def", "example.com"},
        {"(comment) <a (c) . b @ [1.2.3.4] >", "a.b", "[1.2.3.4]"},
        {"<\"q x\"@d>", "\"q x\"", "d"},
        {"no-brackets@example.com", "", ""},
        {"<only-local>", "only-local", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        VqMsgId id{VqString(c.text)};
        id.Parse();
        EXPECT_EQ(S(id.LocalPart()), c.local) << c.text;
        EXPECT_EQ(S(id.Domain()), c.domain) << c.text;
    }
    VqMsgId id{VqString("<a@b>")};
    id.Parse();
    // Changing the domain and assembling rebuilds the text from its parts.
    id.SetDomain("c");
    id.Assemble();
    EXPECT_EQ(S(id.AsString()), "<a@c>");
}

TEST(VqMsgId, CreateDefaultMakesUniqueIds) {
    // The created id is '<', 8 hex digits, '.', 6 hex digits, '.', 5 decimal digits, '@' and a
    // domain of 1 to 55 characters.
    const std::regex shape("<[0-9A-F]{8}\\.[0-9A-F]{6}\\.[0-9]{5}@[^>]{1,55}>");
    VqMsgId a, b;
    a.CreateDefault();
    b.CreateDefault();
    EXPECT_TRUE(std::regex_match(S(a.AsString()), shape)) << S(a.AsString());
    // Offset 10 skips '<', the 8 hex digits and '.', so this compares the 6-digit fields, which
    // must differ between two ids made in a row.
    EXPECT_NE(S(a.AsString()).substr(10, 6), S(b.AsString()).substr(10, 6));
    // The local part is the 21 characters (8 + 1 + 6 + 1 + 5) between '<' and '@'.
    EXPECT_EQ(S(a.LocalPart()), S(a.AsString()).substr(1, 21));
    EXPECT_FALSE(a.Domain().empty());

    // Four threads make 400 ids at once, and all of them must differ; each thread writes only its
    // own slots of ids.
    std::vector<std::thread> threads;
    std::vector<std::string> ids(400);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &ids] {
            for (int i = 0; i < 100; ++i) {
                VqMsgId id;
                id.CreateDefault();
                ids[t * 100 + i] = S(id.AsString());
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

// zone holds minutes east of UTC (+0100 gives 60), and zoneName holds the text of a trailing
// comment.
struct DateCase {
    const char* text;
    int year, month, day, hour, minute, second, zone;
    const char* zoneName;
};

TEST(VqDateTime, ParsesLeniently) {
    // Two-digit years up to 49 map to 20xx and from 50 to 19xx, and seconds may be missing. Named
    // and single-letter zones map to fixed offsets. A trailing comment becomes the zone name, cut
    // to 19 characters in the "Coordinated Univers" case, while comments elsewhere, even ones
    // holding digits, are skipped.
    const DateCase cases[] = {
        {"Tue, 3 Feb 2009 10:11:12 +0100", 2009, 2, 3, 10, 11, 12, 60, ""},
        {"3 FEB 99 10:11 EST", 1999, 2, 3, 10, 11, 0, -300, ""},
        {"03 oct 07 1:2:3 -0400 (EDT)", 2007, 10, 3, 1, 2, 3, -240, "EDT"},
        {"Thu, 1 Jan 2009 00:00:00 EDT", 2009, 1, 1, 0, 0, 0, -240, ""},
        {"1 Jan 2009 00:00:00 UTC", 2009, 1, 1, 0, 0, 0, 0, ""},
        {"1 Jan 2009 00:00:00 GMT", 2009, 1, 1, 0, 0, 0, 0, ""},
        {"1 Jan 2009 00:00:00 PDT", 2009, 1, 1, 0, 0, 0, -420, ""},
        {"1 Jan 2009 00:00:00 Z", 2009, 1, 1, 0, 0, 0, 0, ""},
        {"1 Jan 2009 00:00:00 A", 2009, 1, 1, 0, 0, 0, -60, ""},
        {"1 Jan 2009 00:00:00 M", 2009, 1, 1, 0, 0, 0, -720, ""},
        {"1 Jan 2009 00:00:00 Y", 2009, 1, 1, 0, 0, 0, 720, ""},
        {"1 Jan 2009 00:00:00 CET", 2009, 1, 1, 0, 0, 0, -180, ""},
        {"(Mon) 1 (x) Jan 2009 00:00:00 +0000 (Coordinated Universal Time)", 2009, 1, 1, 0, 0, 0, 0,
         "Coordinated Univers"},
        // The zone name is the whole comment, nesting included; a quoted ')' ends no comment.
        {"1 Jan 2009 00:00 +0000 (a (b) c)", 2009, 1, 1, 0, 0, 0, 0, "a (b) c"},
        {"1 Jan 2009 00:00 +0000 (a \\) b) (x)", 2009, 1, 1, 0, 0, 0, 0, "a \\) b"},
        {"1 Jan 2009 00:00 +0000 (a\\\\) b)", 2009, 1, 1, 0, 0, 0, 0, "a\\\\"},
        {"1 Jan 2009 00:00 +0000 (open (x)", 2009, 1, 1, 0, 0, 0, 0, "open (x)"},
        {"1 Jan 2009 00:00 +0000 (a\\", 2009, 1, 1, 0, 0, 0, 0, "a\\"},
        {"Mon (x\\) 5 May) 2 Jan 2009 00:00 +0000", 2009, 1, 2, 0, 0, 0, 0, ""},
        {"3 Jan (a (b) 9 c) 2009 00:00 +0000", 2009, 1, 3, 0, 0, 0, 0, ""},
        {"1 Jan 49 00:00 +0000", 2049, 1, 1, 0, 0, 0, 0, ""},
        {"1 Jan 50 00:00 +0000", 1950, 1, 1, 0, 0, 0, 0, ""},
        {"31 Dec 1999 23:59:59 -1200", 1999, 12, 31, 23, 59, 59, -720, ""},
    };
    for (const DateCase& c : cases) {
        VqDateTime d{VqString(c.text)};
        d.Parse();
        EXPECT_EQ(d.Year(), c.year) << c.text;
        EXPECT_EQ(d.Month(), c.month) << c.text;
        EXPECT_EQ(d.Day(), c.day) << c.text;
        EXPECT_EQ(d.Hour(), c.hour) << c.text;
        EXPECT_EQ(d.Minute(), c.minute) << c.text;
        EXPECT_EQ(d.Second(), c.second) << c.text;
        EXPECT_EQ(d.Zone(), c.zone) << c.text;
        EXPECT_EQ(S(d.ZoneName()), c.zoneName) << c.text;
    }
}

TEST(VqDateTime, FailuresGiveTheEpoch) {
    // A bad date must reset every field, not just skip the bad one.
    const char* const bad[] = {
        "",
        "Tue, 3 Feb 2009 10:11:12",         // no zone
        "Tue, 3 Feb 2009 10:11:12 +100",    // three digits
        "Tue, 3 Feb 2009 10:11:12 +01000",  // five digits
        "Tue, 32 Feb 2009 10:11:12 +0100",  // day
        "Tue, 0 Feb 2009 10:11:12 +0100",
        "3 Fex 2009 10:11:12 +0100",  // month
        "3 Feb 2009 24:11:12 +0100",  // hour
        "3 Feb 2009 10:60:12 +0100",  // minute
        "3 Feb 2009 10:11:60 +0100",  // second
        "3 Feb 2009 10:11:x +0100",
        "3 Feb 2009 10:11:12 J",  // no zone letter J
        "3 Feb 2009 10:11:12 xyz",
        "3 Feb",
        "Tue, 3 Feb 2009 10:11:12 (comment) ",
        "Tue, (3 Feb 2009 10:11:12 +0100\\",  // a comment that never ends
    };
    for (const char* text : bad) {
        VqDateTime d{VqString(text)};
        // Year and zone name are set first, so the checks show that a failed Parse overwrites them
        // with the epoch and an empty name.
        d.SetYear(2000);
        d.SetZoneName("x");
        d.Parse();
        EXPECT_EQ(d.Year(), 1970) << text;
        EXPECT_EQ(d.Month(), 1) << text;
        EXPECT_EQ(d.Day(), 1) << text;
        EXPECT_EQ(d.Hour() + d.Minute() + d.Second() + d.Zone(), 0) << text;
        EXPECT_TRUE(d.ZoneName().empty()) << text;
    }
    // A valid date after 200 leading blanks still parses.
    VqDateTime longText{VqString((std::string(200, ' ') + "3 Feb 2009 10:11:12 +0100").c_str())};
    longText.Parse();
    EXPECT_EQ(longText.Year(), 2009);
}

TEST(VqDateTime, AssemblesFixedFormat) {
    VqDateTime d;
    // A default VqDateTime holds the epoch, so it assembles to Thursday, 1 January 1970.
    d.Assemble();
    EXPECT_EQ(S(d.AsString()), "Thu, 1 Jan 1970 00:00:00 +0000");
    VqDateTime e{VqString("Sun, 29 Feb 2004 23:05:06 -0330 (NST)")};
    e.Parse();
    e.Assemble();
    // A -0330 offset and the zone-name comment round-trip unchanged; DayOfTheWeek counts Sunday as
    // 0.
    EXPECT_EQ(S(e.AsString()), "Sun, 29 Feb 2004 23:05:06 -0330 (NST)");
    EXPECT_EQ(e.DayOfTheWeek(), 0);
}

TEST(VqDateTime, JulianDaysAndCalendarTime) {
    // 1 January 1970 is Julian day 2440588. The next two checks show that 2000 has a 29 February
    // and 1900 does not.
    EXPECT_EQ(VqDateTime::JulianDayNumber(1970, 1, 1), 2440588);
    EXPECT_EQ(VqDateTime::JulianDayNumber(2000, 3, 1) - VqDateTime::JulianDayNumber(2000, 2, 28),
              2);
    EXPECT_EQ(VqDateTime::JulianDayNumber(1900, 3, 1) - VqDateTime::JulianDayNumber(1900, 2, 28),
              1);
    // Every 997th day across 100000 days converts to a date and back to the same number.
    for (std::int64_t jdn = 2400000; jdn < 2500000; jdn += 997) {
        int y, m, d;
        VqDateTime::DateFromJulianDayNumber(jdn, &y, &m, &d);
        EXPECT_EQ(VqDateTime::JulianDayNumber(y, m, d), jdn);
    }
    VqDateTime utc;
    // 1234567890 seconds is 2009-02-13 23:31:30 UTC, a Friday, hence 5; with false the result is
    // in UTC, named "UTC".
    utc.FromCalendarTime(1234567890, false);
    EXPECT_EQ(utc.Year(), 2009);
    EXPECT_EQ(utc.Month(), 2);
    EXPECT_EQ(utc.Day(), 13);
    EXPECT_EQ(utc.Hour(), 23);
    EXPECT_EQ(utc.Minute(), 31);
    EXPECT_EQ(utc.Second(), 30);
    EXPECT_EQ(S(utc.ZoneName()), "UTC");
    EXPECT_EQ(utc.DayOfTheWeek(), 5);
    EXPECT_EQ(utc.AsCalendarTime(), 1234567890);
    VqDateTime before;
    // One second before the epoch is the last second of 1969, so negative times work.
    before.FromCalendarTime(-1, false);
    EXPECT_EQ(before.Year(), 1969);
    EXPECT_EQ(before.Second(), 59);
}

TEST(VqDateTime, LocalTimeFollowsTheSystemZone) {
    // The old TZ value is copied, since setenv may invalidate the pointer getenv returned. TZ is
    // restored, or unset, before any check runs, so later tests see the original zone.
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    VqDateTime winter, summer;
    winter.FromCalendarTime(1230768000, true);  // 2009-01-01 00:00 UTC
    summer.FromCalendarTime(1246406400, true);  // 2009-07-01 00:00 UTC
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // New York in January is UTC-5, so midnight UTC on 1 January is 19:00 on 31 December with zone
    // -300; July uses -240 and converts back to the same calendar time.
    EXPECT_EQ(winter.Zone(), -300);
    EXPECT_EQ(S(winter.ZoneName()), "EST");
    EXPECT_EQ(winter.Day(), 31);
    EXPECT_EQ(winter.Hour(), 19);
    EXPECT_EQ(summer.Zone(), -240);
    EXPECT_EQ(S(summer.ZoneName()), "EDT");
    EXPECT_EQ(summer.AsCalendarTime(), 1246406400);
}

}  // namespace
