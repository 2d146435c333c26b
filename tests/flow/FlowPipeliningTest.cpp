// POP3 pipelining: a session that sends its commands ahead makes the same decisions, queue files,
// deletions and log lines as one that waits for each reply, against Dovecot (which offers
// PIPELINING); and a scripted server shows what goes out before which reply.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>

#include "engine/stores/DuplicateStores.h"
#include "testing/doubles/ScriptedServer.h"
#include "tests/flow/FlowHarness.h"

namespace {

std::string Mail(const std::string& from, int id, const std::string& body) {
    return Message("From: " + from + "\nTo: desk@office.example\nMessage-ID: <p" +
                       std::to_string(id) + "@else.example>\n",
                   body);
}

// What a session leaves behind, with what differs between two mailboxes taken out of the log
// lines: the mailbox's name, the work folder and the UID validity in Dovecot's UIDs.
struct Outcome {
    std::vector<std::string> log;
    std::map<std::string, std::string> rcv;  // queue file name -> bytes
    int onServer = 0;
    bool error = false;

    bool operator==(const Outcome&) const = default;
};

Outcome Observe(const FlowHarness& flow, const std::string& user) {
    Outcome seen;
    for (std::string line : flow.pop3Log()) {
        for (const auto& [text, stand] :
             {std::pair(flow.root(), "ROOT"), std::pair(user, "USER")}) {
            for (std::size_t at; (at = line.find(text)) != std::string::npos;) {
                line.replace(at, text.size(), stand);
            }
        }
        static const std::regex kUid("\\b([0-9a-f]{8})[0-9a-f]{8}\\b");
        seen.log.push_back(std::regex_replace(line, kUid, "$1-VALIDITY"));
    }
    for (const std::string& name : flow.files(WorkFolder::Folder::Rcv, "")) {
        seen.rcv[name] = readBytes(flow.root() + "/RCV/" + name);
    }
    seen.onServer = Servers().dovecot.MessageCount(user);
    seen.error = flow.downloadError();
    return seen;
}

TEST(FlowPipelining, APipelinedSessionDoesExactlyWhatTheStepByStepOneDoes) {
    std::string longBody;
    for (int i = 0; i < 60; ++i) longBody += "A line of a body over the size limit.\n";
    // A refused sender, one over the size limit, a Message-ID seen before, and plain mail; a
    // second session finds the first one's messages again when they are kept on the server.
    const std::vector<std::string> first = {
        Mail("carol@else.example", 1, "one\n"),
        Mail("spam@bad.example", 2, "refused\n"),
        Mail("big@else.example", 3, longBody),
    };
    const std::vector<std::string> second = {
        Mail("dave@else.example", 1, "same Message-ID as the first\n"),
        Mail("erin@else.example", 5, "five\n"),
    };
    for (bool keep : {false, true}) {
        std::map<bool, Outcome> outcomes;
        for (bool pipelining : {false, true}) {
            SCOPED_TRACE(std::string(keep ? "keep" : "delete") +
                         (pipelining ? " pipelined" : " step by step"));
            const std::string user = FreshPopUser();
            FlowHarness flow(user);
            flow.pipelining = pipelining;
            flow.mailbox().deleteAfterDownload = keep ? 0 : 1;
            flow.mailbox().distributionMode = 2;  // the Message-ID is remembered
            flow.mailbox().maxSize = 1;
            writeBytes(flow.folder().sendersFile(), "SPAM@BAD.EXAMPLE\r\n");
            for (const std::string& mail : first) {
                ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, mail));
            }
            flow.download();
            for (const std::string& mail : second) {
                ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, mail));
            }
            flow.download();
            outcomes[pipelining] = Observe(flow, user);
        }
        EXPECT_FALSE(outcomes[true].error);
        EXPECT_EQ(outcomes[true].rcv.size(), 8u);  // four pairs
        EXPECT_EQ(outcomes[true].log, outcomes[false].log);
        EXPECT_TRUE(outcomes[true] == outcomes[false]);
    }
}

using S = ScriptedServer;

std::string DataReply(const std::string& text) {
    return "+OK\r\n" + text + ".\r\n";
}

std::string Header(int i) {
    return "From: carol@else.example\r\nMessage-ID: <s" + std::to_string(i) +
           "@else.example>\r\n\r\n";
}

// Kept on the server: the listings go together, and each RETR takes the next message's TOP
// along; the server answers only once it has both lines, so a client that waited would hang.
TEST(FlowPipelining, CommandsGoOutAheadOfTheRepliesTheyDoNotDependOn) {
    ScriptedServer server({
        S::Send("+OK ready\r\n"),
        S::ReadLine(),
        S::Send("+OK\r\n"),  // USER
        S::ReadLine(),
        S::Send("+OK\r\n"),  // PASS
        S::ReadLine(),
        S::Send("+OK 2 200\r\n"),  // STAT
        S::ReadLine(),
        S::Send(DataReply("UIDL\r\nPIPELINING\r\n")),  // CAPA
        S::ReadLine(),
        S::Send("+OK 0\r\n"),  // LAST
        S::ReadLine(),
        S::ReadLine(),
        S::Send(DataReply("1 u1\r\n2 u2\r\n") + DataReply("1 100\r\n2 100\r\n")),  // UIDL, LIST
        S::ReadLine(),
        S::Send(DataReply(Header(1))),  // TOP 1 10
        S::ReadLine(),
        S::ReadLine(),
        S::Send(DataReply(Header(1) + "one\r\n") + DataReply(Header(2))),  // RETR 1, TOP 2 10
        S::ReadLine(),
        S::Send(DataReply(Header(2) + "two\r\n")),  // RETR 2
        S::ReadLine(),
        S::Send("+OK bye\r\n"),  // QUIT
    });
    FlowHarness flow("scripted");
    flow.mailbox().server.assign("127.0.0.1:" + std::to_string(server.Port()));
    flow.download();
    EXPECT_EQ(server.Transcript(),
              "USER scripted\r\nPASS pw\r\nSTAT\r\nCAPA\r\nLAST\r\nUIDL\r\nLIST\r\nTOP 1 10\r\n"
              "RETR 1\r\nTOP 2 10\r\nRETR 2\r\nQUIT\r\n");
    EXPECT_FALSE(flow.downloadError()) << testing::PrintToString(flow.pop3Log());
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 2u);
    EXPECT_EQ(FlowHarness::readQueueFile(flow.root() + "/RCV/0-2.rcv"), Header(2) + "two\r\n");
}

// Deleted after download: each DELE takes the next header's TOP along, past a message whose UID
// alone marks it as queued before. That message's DELE goes out while the TOP's reply is owed (the
// server answers the TOP only once it has the DELE), the TOP's reply is read first and serves its
// own message, then the DELE's.
TEST(FlowPipelining, ACommandBehindAHeaderSentAheadLeavesTheHeaderToItsMessage) {
    ScriptedServer server({
        S::Send("+OK ready\r\n"),
        S::ReadLine(),
        S::Send("+OK\r\n"),  // USER
        S::ReadLine(),
        S::Send("+OK\r\n"),  // PASS
        S::ReadLine(),
        S::Send("+OK 3 300\r\n"),  // STAT
        S::ReadLine(),
        S::Send(DataReply("UIDL\r\nPIPELINING\r\n")),  // CAPA
        S::ReadLine(),
        S::ReadLine(),
        S::Send(DataReply("1 u1\r\n2 u2\r\n3 u3\r\n") +
                DataReply("1 100\r\n2 100\r\n3 100\r\n")),  // UIDL, LIST
        S::ReadLine(),
        S::Send(DataReply(Header(1))),  // TOP 1 10
        S::ReadLine(),
        S::Send(DataReply(Header(1) + "one\r\n")),  // RETR 1
        S::ReadLine(),
        S::ReadLine(),
        S::Send("+OK\r\n"),  // DELE 1, with TOP 3 10
        S::ReadLine(),
        S::Send(DataReply(Header(3)) + "+OK\r\n"),  // TOP 3 10, then DELE 2
        S::ReadLine(),
        S::Send(DataReply(Header(3) + "three\r\n")),  // RETR 3
        S::ReadLine(),
        S::Send("+OK\r\n"),  // DELE 3
        S::ReadLine(),
        S::Send("+OK bye\r\n"),  // QUIT
    });
    FlowHarness flow("scripted");
    flow.mailbox().server.assign("127.0.0.1:" + std::to_string(server.Port()));
    flow.mailbox().deleteAfterDownload = 1;
    {
        std::optional<MailboxStores> stores =
            DuplicateStores(flow.folder(), flow.config()).forMailbox(0);
        ASSERT_TRUE(stores && stores->load().ok() && stores->rememberUidl("u2").ok() &&
                    stores->save(3).ok());
    }
    flow.download();
    EXPECT_EQ(server.Transcript(),
              "USER scripted\r\nPASS pw\r\nSTAT\r\nCAPA\r\nUIDL\r\nLIST\r\nTOP 1 10\r\n"
              "RETR 1\r\nDELE 1\r\nTOP 3 10\r\nDELE 2\r\nRETR 3\r\nDELE 3\r\nQUIT\r\n");
    EXPECT_FALSE(flow.downloadError()) << testing::PrintToString(flow.pop3Log());
    EXPECT_TRUE(flow.pop3Logged("Skipping duplicate message. UIDL-u2"));
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 2u);
    EXPECT_EQ(FlowHarness::readQueueFile(flow.root() + "/RCV/0-2.rcv"), Header(3) + "three\r\n");
}

// SMTP: the same pairs, delivered to a receiver that offers PIPELINING and to one that does not,
// are judged, filed and logged alike, whichever reply refuses them.
TEST(FlowPipelining, PipelinedUploadsAreJudgedFiledAndLoggedAsStepByStepOnes) {
    const std::vector<std::vector<std::string>> recipientLists = {
        {"DESK@LAN.EXAMPLE"},
        {kRefusedRecipient},
        {"A@LAN.EXAMPLE", kRefusedRecipient, "B@LAN.EXAMPLE"},
        {"A@LAN.EXAMPLE", kTempfailRecipient},
        {kTempfailRecipient},
        {"A@LAN.EXAMPLE", "B@LAN.EXAMPLE"},
        {},
        {kDropRecipient},
    };
    struct Upload {
        std::vector<std::string> log;
        std::map<std::string, std::vector<std::string>> filed;  // folder -> queue files
        std::vector<std::vector<std::string>> received;         // recipients of each message
    };
    std::map<bool, Upload> uploads;
    for (bool pipelining : {false, true}) {
        SmtpRecorderServer& receiver =
            pipelining ? Servers().pipeliningRecorder : Servers().recorder;
        receiver.Clear();
        FlowHarness flow("unused");
        for (std::size_t i = 0; i < recipientLists.size(); ++i) {
            std::string recipients = "CAROL@ELSE.EXAMPLE\r\n";
            for (const std::string& to : recipientLists[i]) recipients += to + "\r\n";
            const std::string base = flow.root() + "/RCV/0-" + std::to_string(i + 1);
            writeBytes(base + ".rcp", recipients);
            writeBytes(base + ".rcv", "Subject: " + std::to_string(i + 1) + "\r\n\r\nBody\r\n");
        }
        flow.upload(receiver.Port());
        Upload& seen = uploads[pipelining];
        for (std::string line : flow.smtpLog()) {
            for (const auto& [text, stand] :
                 {std::pair(flow.root(), std::string("ROOT")),
                  std::pair(std::to_string(receiver.Port()), std::string("PORT"))}) {
                for (std::size_t at; (at = line.find(text)) != std::string::npos;) {
                    line.replace(at, text.size(), stand);
                }
            }
            seen.log.push_back(line);
        }
        for (auto folder :
             {WorkFolder::Folder::Rcv, WorkFolder::Folder::Xmt, WorkFolder::Folder::Failed}) {
            seen.filed[flow.folder().folder(folder).substr(flow.root().size())] =
                flow.files(folder, "");
        }
        for (const ReceivedMessage& message : receiver.Messages()) {
            seen.received.push_back(message.recipients);
        }
    }
    EXPECT_EQ(uploads[true].log, uploads[false].log);
    EXPECT_EQ(uploads[true].filed, uploads[false].filed);
    EXPECT_EQ(uploads[true].received, uploads[false].received);
    EXPECT_EQ(uploads[true].received.size(), 2u);  // the first and the sixth pair
}

}  // namespace
