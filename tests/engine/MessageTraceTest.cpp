// The trace of one message takes its log lines from the places the road journal recorded, never
// from their words; a record older than those places, or a place the file no longer holds, is
// said so. The journal and the logs are written by the gateway's own classes, as its sessions
// write them.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/log/ActivityLog.h"
#include "engine/log/MessageActivity.h"
#include "engine/log/RoadEvent.h"
#include "engine/log/RoadJournal.h"
#include "engine/spool/Spool.h"
#include "engine/trace/MessageTrace.h"
#include "testing/doubles/ManualClock.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// Every test gets spool folders made in SetUp and a clock fixed at 09:05:03 on 5 Dec 2026. It also
// gets an ActivityLog and a RoadJournal that share the folder and the clock, so day log names and
// event times follow the clock.
class MessageTraceTest : public ::testing::Test {
protected:
    void SetUp() override { Spool(work.folder()).createFolders(); }

    // The recipient count tells the message's own "Saved" line (1) apart from the row of another
    // mailbox (9), which has the same shape.
    std::string saved(int recipients) const {
        return "Saved " + work.file("RCV/0-1.rcv") + " with " + std::to_string(recipients) +
               " Recipients from distribution list";
    }

    // Message m1 downloaded as pair 0-1 and delivered, as the sessions log and journal it, with
    // rows of no message between its own that bear the same words.
    void downloadAndDeliver() {
        // The download has no pair yet: its first line is written before 0-1 exists, and setPair
        // gives it one later.
        MessageActivity download(log, MessageActivity::Step::Download, "pop.example.org", "ann");
        download.write("Message From A@EXAMPLE.ORG of 20 bytes");
        // This row, from mailbox "bob", lands between the download's lines in the POP3 day log.
        // Only the journal's spans may bring lines into the trace, so it must stay out.
        log.WritePop3Log("POP3", "pop.example.org", "bob", saved(9));
        download.setPair("0-1");
        RoadQueued queued;
        queued.pair = "0-1";
        queued.server = "pop.example.org";
        queued.mailbox = "ann";
        queued.messageId = "m1@example.org";
        queued.sender = "A@EXAMPLE.ORG";
        queued.mode = "Default";
        road.queued(queued);
        download.write(saved(1));
        // recordLines journals where the download's lines sit in the POP3 day log. These spans are
        // all the trace reads.
        download.recordLines(&road);

        // Five seconds later, so the SMTP lines are stamped 09:05:08.
        clock.advanceSeconds(5);
        MessageActivity delivery(log, MessageActivity::Step::Delivery, "127.0.0.1:25", "", "0-1");
        delivery.write("File 0-1 found");
        // This line has the very words of the delivery's own first line, but the log writes it
        // directly, between the delivery's spans. The trace must not pick it up.
        log.WriteSmtpLog("SMTP", "127.0.0.1:25", "", "File 0-1 found");
        delivery.write("RCPT TO:<OFFICE@LAN.EXAMPLE>");
        // The delivered event holds one reply, the RCPT command with code 250 and its text.
        road.delivered({"0-1",
                        "127.0.0.1:25",
                        "delivered",
                        {{"RCPT TO:<OFFICE@LAN.EXAMPLE>", 250, "250 ok"}}});
        delivery.write("Closed connection");
        delivery.recordLines(&road);
    }

    TraceQuery query() const {
        TraceQuery q;
        q.id = "<m1@example.org>";
        return q;
    }
    // If the trace finds no message, this returns a default TracedMessage, so the caller's checks
    // fail instead of indexing an empty vector.
    TracedMessage traced() const {
        TraceResult result = MessageTrace::find(work.folder(), query());
        EXPECT_EQ(result.messages.size(), 1u);
        return result.messages.empty() ? TracedMessage{} : result.messages[0];
    }

    TempWorkFolder work;
    ManualClock clock{LocalTime{2026, 12, 5, 9, 5, 3}};
    ActivityLog log{work.folder(), clock};
    RoadJournal road{work.folder(), clock};
};

TEST_F(MessageTraceTest, ShowsTheLinesAtThePlacesTheJournalGivesAndNoOtherWithTheSameWords) {
    downloadAndDeliver();
    const TracedMessage message = traced();
    // Each traced line is the day file name followed by the stored line without its line end. The
    // SMTP prefix has two spaces because the delivery has an empty mailbox.
    const std::string pop3 = "POP3-05Dec2026.LOG 09:05:03 POP3 pop.example.org ann ";
    const std::string smtp = "SMTP-05Dec2026.LOG 09:05:08 SMTP 127.0.0.1:25  ";
    // The result is five lines in journal order. Neither the "bob" row nor the directly written
    // copy of "File 0-1 found" appears, so lines come from spans, not from matching words.
    EXPECT_EQ(
        message.logLines,
        (std::vector<std::string>{pop3 + "Message From A@EXAMPLE.ORG of 20 bytes", pop3 + saved(1),
                                  smtp + "File 0-1 found", smtp + "RCPT TO:<OFFICE@LAN.EXAMPLE>",
                                  smtp + "Closed connection"}));
    EXPECT_TRUE(message.logNotes.empty());
    // The journal's events are the road; where the lines are is not one of them.
    EXPECT_EQ(message.events.size(), 2u);

    // The text report indents each line two spaces under "Activity log:". The JSON holds five
    // "log" entries and two "events", and has no "log_notes" key when there are no notes.
    const TraceResult result = MessageTrace::find(work.folder(), query());
    const std::string text = MessageTrace::text(result, query());
    EXPECT_NE(text.find("Activity log:\n  " + pop3 + "Message From"), std::string::npos) << text;
    const nlohmann::json json = nlohmann::json::parse(MessageTrace::json(result, query()));
    const nlohmann::json& traced = json.at("messages").at(0);
    EXPECT_EQ(traced.at("log").size(), 5u);
    EXPECT_EQ(traced.at("events").size(), 2u);
    EXPECT_FALSE(traced.contains("log_notes"));
}

TEST_F(MessageTraceTest, ARecordFromBeforeThePlacesWereKeptShowsNoLineAndSaysWhereToLook) {
    // A day file as the journal wrote it before it kept the places, beside the lines of the
    // message in the daily logs: they are not guessed from their words.
    std::filesystem::create_directory(work.file("ROAD"));
    // The day file holds a queued and a delivered event but no logged event, so neither step has
    // spans.
    writeBytes(work.folder().roadDayFile(LocalTime{2026, 12, 5}),
               R"({"event":"queued","pair":"0-1","server":"pop.example.org","mailbox":"ann",)"
               R"("message_id":"m1@example.org","sender":"A@EXAMPLE.ORG","date":"","subject":"",)"
               R"("size":20,"skipped":"","mode":"Default","recipients":[],)"
               R"("time":"2026-12-05 09:05:03"})"
               "\n"
               R"({"event":"delivered","pair":"0-1","server":"127.0.0.1:25",)"
               R"("outcome":"delivered","replies":[],"time":"2026-12-05 09:05:08"})"
               "\n");
    // These lines sit in the day logs with the very words of the message, yet the trace must leave
    // them out.
    log.WritePop3Log("POP3", "pop.example.org", "ann", "Message From A@EXAMPLE.ORG of 20 bytes");
    log.WritePop3Log("POP3", "pop.example.org", "ann", saved(1));
    log.WriteSmtpLog("SMTP", "127.0.0.1:25", "", "File 0-1 found");

    const TracedMessage message = traced();
    EXPECT_TRUE(message.logLines.empty());
    // Each step without spans gets one note, naming the step, its event time and the day log to
    // look in.
    ASSERT_EQ(message.logNotes.size(), 2u);
    EXPECT_EQ(message.logNotes[0],
              "the road journal does not say where the log lines of its download at 2026-12-05 "
              "09:05:03 are (it was recorded before the journal kept their places, or its "
              "session was cut short); look in POP3-05Dec2026.LOG");
    EXPECT_NE(message.logNotes[1].find("its delivery at 2026-12-05 09:05:08"), std::string::npos);
    EXPECT_TRUE(message.logNotes[1].ends_with("look in SMTP-05Dec2026.LOG"));

    const TraceResult result = MessageTrace::find(work.folder(), query());
    const std::string text = MessageTrace::text(result, query());
    EXPECT_NE(text.find("delivery of pair 0-1 to 127.0.0.1:25: delivered, filed under XMT"),
              std::string::npos)
        << text;
    // In the text report, the notes take the place of lines under the same heading, in
    // parentheses.
    EXPECT_NE(text.find("Activity log:\n  (the road journal does not say"), std::string::npos)
        << text;
    const nlohmann::json json = nlohmann::json::parse(MessageTrace::json(result, query()));
    EXPECT_EQ(json.at("messages").at(0).at("log_notes").size(), 2u);
    EXPECT_TRUE(json.at("messages").at(0).at("log").empty());
}

TEST_F(MessageTraceTest, ALogFileThatNoLongerHoldsTheLinesIsSaidSo) {
    downloadAndDeliver();
    const std::string pop3Log = work.file("LOGS/POP3-05Dec2026.LOG");
    // Both download spans lie at or past byte 30, so one note covers the whole download. The SMTP
    // file is untouched, so the three delivery lines still show.
    std::filesystem::resize_file(pop3Log, 30);  // cut in the middle of the first line
    const TracedMessage message = traced();
    ASSERT_EQ(message.logNotes.size(), 1u);  // one for both of the download's places
    EXPECT_EQ(message.logNotes[0],
              "POP3-05Dec2026.LOG no longer holds the log lines of its download at 2026-12-05 "
              "09:05:03 where the road journal places them");
    ASSERT_EQ(message.logLines.size(), 3u);  // the delivery's
    EXPECT_TRUE(message.logLines[0].starts_with("SMTP-05Dec2026.LOG "));

    // Another file in its place, whose lines do not start where the places say.
    writeBytes(pop3Log, "x\r\r\n" + std::string(200, 'y') + "\r\r\n");
    // With other bytes in the file, the result is the same as for the cut file: one note for the
    // download and only the delivery's three lines.
    EXPECT_EQ(traced().logNotes.size(), 1u);
    EXPECT_EQ(traced().logLines.size(), 3u);
}

// A logged event whose spans cross into the next day's file survives toLine and fromLine with its
// pair, step and spans unchanged.
TEST(RoadEventLogged, IsReadBackAsWrittenAndOnlyWhenWhole) {
    const RoadEvent event{"2026-12-05 09:05:03", RoadLogged{"0-1",
                                                            RoadLogged::Step::Delivery,
                                                            {{"SMTP-05Dec2026.LOG", 120, 60},
                                                             {"SMTP-06Dec2026.LOG", 0, 40}}}};
    const std::string line = event.toLine();
    EXPECT_NE(line.find(R"("event":"logged")"), std::string::npos) << line;
    const std::optional<RoadEvent> back = RoadEvent::fromLine(line);
    ASSERT_TRUE(back.has_value());
    const auto* logged = std::get_if<RoadLogged>(&back->record);
    ASSERT_NE(logged, nullptr);
    EXPECT_EQ(logged->pair, "0-1");
    EXPECT_EQ(logged->step, RoadLogged::Step::Delivery);
    EXPECT_EQ(logged->lines, std::get<RoadLogged>(event.record).lines);

    // Each damaged line is refused as a whole event: an unknown step, a span without a file, a
    // negative offset, and a span that is not an object.
    for (
        const char* damaged : {
            R"({"event":"logged","pair":"0-1","step":"upload","lines":[]})",
            R"({"event":"logged","pair":"0-1","step":"download","lines":[{"offset":1,"length":2}]})",
            R"({"event":"logged","pair":"0-1","step":"download","lines":[{"file":"P","offset":-1,"length":2}]})",
            R"({"event":"logged","pair":"0-1","step":"download","lines":[7]})",
        }) {
        EXPECT_FALSE(RoadEvent::fromLine(damaged).has_value()) << damaged;
    }
}

}  // namespace
