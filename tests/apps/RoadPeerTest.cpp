// The road of a message and failed mail sent again, on the folder of a real run: velquorind
// --once downloads from a real Dovecot and delivers to a real SMTP receiver on 127.0.0.1 that
// refuses one recipient, then velquorin-config trace follows each message and velquorin-config
// requeue sends the refused one again.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/WorkFolderLock.h"
#include "testing/folders/TempWorkFolder.h"
#include "testing/peers/DovecotServer.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/SmtpRecorderServer.h"
#include "testing/peers/TestCertificateAuthority.h"
#include "tests/apps/ChildProgram.h"

namespace {

// The one recipient the refusing server rejects. Mail addressed to it ends in FAILED, and that
// drives exit status 4 and the requeue test.
constexpr const char* kRefused = "REFUSED@LAN.EXAMPLE";

struct Servers {
    PeerFolder folder;
    TestCertificateAuthority authority;
    DovecotServer dovecot;
    // Two recorders let the requeue test move the same work folder from the refusing port to the
    // accepting one by importing the configuration again.
    SmtpRecorderServer refusing;   // the office server before the cause is fixed
    SmtpRecorderServer accepting;  // and after
};
Servers* servers = nullptr;

class ServersEnvironment : public testing::Environment {
public:
    void SetUp() override {
        servers = new Servers;
        Servers& s = *servers;
        // An empty path would mean the peers have no folder to start in, so setup stops here.
        ASSERT_FALSE(s.folder.Path().empty());
        ASSERT_TRUE(s.authority.Create(s.folder.Sub("ca"))) << s.authority.Error();
        ASSERT_TRUE(s.dovecot.Start(s.folder.Sub("dovecot"), s.authority)) << s.dovecot.Error();
        SmtpRecorderOptions refuse;
        refuse.refuseRecipients = {kRefused};
        ASSERT_TRUE(s.refusing.Start(s.folder.Sub("refusing"), refuse)) << s.refusing.Error();
        ASSERT_TRUE(s.accepting.Start(s.folder.Sub("accepting"))) << s.accepting.Error();
    }
    void TearDown() override {
        delete servers;
        servers = nullptr;
    }
};
const testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new ServersEnvironment);

std::string freshUser() {
    // The static counter gives road1, road2 and so on across every test in the binary. Each case
    // therefore reads a Dovecot mailbox of its own that starts empty, and messages from different
    // cases never share a mailbox.
    static int next = 0;
    std::string user = "road" + std::to_string(++next);
    EXPECT_TRUE(servers->dovecot.AddUser(user, "pw"));
    return user;
}

// One mailbox of the configuration and the one message placed in it.
struct MailboxCase {
    const char* name;
    const char* mode;  // the distribution mode's label
    std::string recipient = "OFFICE@LAN.EXAMPLE";
    // Written as max_size. The oversized case sets it to 1 with a body of 60 lines of 51 bytes,
    // 3060 bytes in all.
    int maxSize = 0;
    // Each field string must end in a newline, because messageOf appends the Message-ID field
    // directly after it.
    std::string fields;  // the message's header fields before Message-ID
    std::string body = "Hello.\n";
    // Left empty in the aggregate initializers and filled in once freshUser has made the account.
    std::string user{};
    std::string messageId{};
};

std::string messageOf(const MailboxCase& c) {
    // Message-ID is always the last header field. In the custom-field case From, Subject, Date and
    // X-Envelope-To come before it, which is why the expected reason calls X-Envelope-To the
    // fourth field.
    return c.fields + "Message-ID: <" + c.messageId + ">\n\n" + c.body;
}

void writeConfiguration(const TempWorkFolder& work, const std::vector<MailboxCase>& mailboxes,
                        int smtpPort) {
    // Each mailbox entry uses the same Dovecot POP3 port and the password "pw" that freshUser
    // gives every account.
    std::string toml =
        "[connection]\ntype = \"lan\"\nsmtp_server = \"127.0.0.1:" + std::to_string(smtpPort) +
        "\"\n";
    for (const MailboxCase& c : mailboxes) {
        toml +=
            "[[mailboxes]]\nserver = \"127.0.0.1:" + std::to_string(servers->dovecot.Pop3Port()) +
            "\"\nmailbox = \"" + c.user +
            "\"\npassword = \"pw\"\ndelete_after_download = true\nrecipient = \"" + c.recipient +
            "\"\ndistribution_mode = \"" + c.mode + "\"\nmax_size = " + std::to_string(c.maxSize) +
            "\n";
    }
    // The first entry's received address gives the office domain "@EXAMPLE.COM".
    toml +=
        "[[distribution]]\nreceived_email = \"SALES@EXAMPLE.COM\"\n"
        "recipient = \"ANN@LAN.EXAMPLE\"\n";
    writeBytes(work.file("office.toml"), toml);
    // ASSERT inside a void helper only returns from the helper, so the calling test goes on after
    // a failed import. The requeue test calls this a second time to point the same folder at the
    // accepting server.
    ASSERT_EQ(ChildProgram::run(
                  {VQ_CONFIG_TOOL, "--workdir", work.path(), "import", work.file("office.toml")},
                  work.file("config.out")),
              0)
        << readBytes(work.file("config.out"));
}

std::optional<int> runOnce(const TempWorkFolder& work) {
    // Compared directly with ints by the callers. An empty optional equals neither 0 nor 4, so
    // such a result fails those checks.
    return ChildProgram::run({VQ_DAEMON, "--once", "--workdir", work.path()},
                             work.file("once.out"));
}

struct ToolRun {
    std::optional<int> status;
    std::string out;
};

ToolRun tool(const TempWorkFolder& work, std::vector<std::string> args) {
    // Every call writes the same tool.out, so its text is read into the result before the next
    // call overwrites it.
    args.insert(args.begin(), {VQ_CONFIG_TOOL, "--workdir", work.path()});
    ToolRun run;
    run.status = ChildProgram::run(args, work.file("tool.out"));
    run.out = readBytes(work.file("tool.out"));
    return run;
}

int filesIn(const TempWorkFolder& work, const char* folder) {
    int n = 0;
    // Counts every entry directly in the folder, so an empty FAILED gives 0.
    for (const auto& entry : std::filesystem::directory_iterator(work.file(folder))) {
        (void)entry;
        ++n;
    }
    return n;
}

constexpr const char* kFrom = "From: Sender <sender@example.org>\n";
constexpr const char* kDate = "Date: Mon, 7 Dec 2026 09:00:00 +0000\n";

TEST(Trace, FollowsEachMessageFromItsMailboxThroughTheDistributionToTheOfficeServer) {
    struct Expect {
        const char* recipient;  // one recipient the trace names, with its reason
        const char* reason;
        const char* more;  // a further line of the trace
        const char* folder;
    };
    std::vector<MailboxCase> cases = {
        {"default", "Default", "OFFICE@LAN.EXAMPLE", 0,
         std::string(kFrom) + "To: office@example.com\n"},
        {"received", "Received Header", "OFFICE@LAN.EXAMPLE", 0,
         "Received: from a by b for <bob@example.com>; Mon, 7 Dec 2026 09:00:01 +0000\n" +
             std::string(kFrom)},
        {"use list", "Received Header (Use List)", "OFFICE@LAN.EXAMPLE", 0,
         "Received: from a by b for <sales@example.com>; Mon, 7 Dec 2026 09:00:01 +0000\n" +
             std::string(kFrom)},
        {"second received", "Second Received Header", "OFFICE@LAN.EXAMPLE", 0,
         "Received: from a by b for <x@foreign.example>; Mon, 7 Dec 2026 09:00:02 +0000\n"
         "Received: from c by d for <carl@example.com>; Mon, 7 Dec 2026 09:00:01 +0000\n" +
             std::string(kFrom)},
        {"to/cc/bcc", "TO/CC/BCC Header", "OFFICE@LAN.EXAMPLE", 0,
         std::string(kFrom) + "To: Sales <sales@example.com>\n"},
        {"custom field", "Custom Field", "OFFICE@LAN.EXAMPLE", 0,
         std::string(kFrom) + "Subject: s\n" + kDate + "X-Envelope-To: to:dan@example.com\n"},
        {"fall-back", "Received Header", "OFFICE@LAN.EXAMPLE", 0,
         std::string(kFrom) + "To: x@foreign.example\n"},
        {"refused sender", "Default", "OFFICE@LAN.EXAMPLE", 0,
         "From: Offers <offers@bulk.example>\n"},
        {"oversized", "Default", "OFFICE@LAN.EXAMPLE", 1, std::string(kFrom),
         [] {
             std::string body;
             for (int i = 0; i < 60; ++i) body += std::string(50, 'x') + "\n";
             return body;
         }()},
        {"refused recipient", "Default", kRefused, 0, std::string(kFrom)},
    };
    // Matched to cases by index. The static_assert and the size check keep the two lists the same
    // length, so entry i always describes case i.
    const Expect expected[] = {
        {"OFFICE@LAN.EXAMPLE", "the Default mode: the mailbox's recipient", "", "XMT"},
        {"BOB@EXAMPLE.COM",
         "Received field 1 is \"for\" it, which holds the office domain @EXAMPLE.COM", "", "XMT"},
        {"ANN@LAN.EXAMPLE",
         "the first Received field is \"for\" SALES@EXAMPLE.COM, a received address of the "
         "distribution list: the list entry's recipient",
         "", "XMT"},
        {"CARL@EXAMPLE.COM", "the second Received field is \"for\" it", "", "XMT"},
        {"ANN@LAN.EXAMPLE",
         "the To address SALES@EXAMPLE.COM is a received address of the distribution list", "",
         "XMT"},
        {"DAN@EXAMPLE.COM",
         "the fourth header field (X-Envelope-To) holds the office domain @EXAMPLE.COM", "", "XMT"},
        {"OFFICE@LAN.EXAMPLE", "no address found in the header: the mailbox's recipient", "",
         "XMT"},
        {"OFFICE@LAN.EXAMPLE", "the Default mode", "the sender is listed in senders.dat", "XMT"},
        {"OFFICE@LAN.EXAMPLE", "the Default mode", "it is larger than the mailbox's max_size",
         "XMT"},
        {kRefused, "the Default mode: the mailbox's recipient", "refused, filed under FAILED",
         "FAILED"},
    };
    static_assert(std::size(expected) == 10);
    ASSERT_EQ(cases.size(), std::size(expected));

    TempWorkFolder work;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].user = freshUser();
        // The index and the user make every Message-ID unique, so each trace finds exactly one
        // message.
        cases[i].messageId = "road-" + std::to_string(i) + "." + cases[i].user + "@example.org";
        ASSERT_TRUE(servers->dovecot.PlaceMessage(cases[i].user, messageOf(cases[i])));
    }
    writeConfiguration(work, cases, servers->refusing.Port());
    // The listing is in upper case and ends in CRLF.
    writeBytes(work.file("senders.dat"), "OFFERS@BULK.EXAMPLE\r\n");
    // Exit status 4 because the refused recipient's mail was filed under FAILED while the other
    // nine went to XMT.
    EXPECT_EQ(runOnce(work), 4) << readBytes(work.file("once.out"));  // mail filed under FAILED

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const MailboxCase& c = cases[i];
        const Expect& e = expected[i];
        SCOPED_TRACE(c.name);
        const ToolRun trace = tool(work, {"trace", "<" + c.messageId + ">"});
        EXPECT_EQ(trace.status, 0) << trace.out;
        // Each line is checked as a substring anywhere in the output. An empty e.more always
        // matches, since find("") returns 0.
        for (const std::string& line : std::vector<std::string>{
                 "Message <" + c.messageId + ">",
                 "downloaded from mailbox " + c.user +
                     " on 127.0.0.1:" + std::to_string(servers->dovecot.Pop3Port()),
                 "distribution mode: " + std::string(c.mode),
                 "recipient " + std::string(e.recipient) + ": " + e.reason, std::string(e.more),
                 std::string("delivery of pair "),
                 "RCPT TO:<" + std::string(e.recipient) + ">  ->  ",
                 "Now: " + std::string(e.folder) + "/",
                 // The download's lines of the activity log, from the first to the last.
                 " Message From ", " Recipients from distribution list",
                 // The delivery's lines.
                 " File ", "Bye server"}) {
            EXPECT_NE(trace.out.find(line), std::string::npos) << line << "\n" << trace.out;
        }
        // Its own download's lines, not those of the mailboxes read before and after it.
        const std::size_t from = trace.out.find(" Message From ");
        // A second " Message From " would mean the trace quoted another download's log lines. The
        // next check ties the one it has to this case's user.
        EXPECT_EQ(trace.out.find(" Message From ", from + 1), std::string::npos) << trace.out;
        EXPECT_NE(trace.out.find(" " + c.user + " Message From "), std::string::npos) << trace.out;
    }

    {
        SCOPED_TRACE("the refused recipient's replies, as JSON");
        // The Message-ID is given here without angle brackets; trace is expected to accept both
        // forms.
        const ToolRun trace = tool(work, {"trace", cases.back().messageId, "--json"});
        ASSERT_EQ(trace.status, 0) << trace.out;
        const nlohmann::json doc = nlohmann::json::parse(trace.out);
        const nlohmann::json& message = doc.at("messages").at(0);
        EXPECT_EQ(message.at("folder"), "FAILED");
        // Event 0 is the download and event 1 the delivery attempt that failed.
        const nlohmann::json& delivery = message.at("events").at(1);
        EXPECT_EQ(delivery.at("outcome"), "failed");
        bool refusedRcpt = false;
        for (const nlohmann::json& reply : delivery.at("replies")) {
            if (reply.at("command") == std::string("RCPT TO:<") + kRefused + ">") {
                // Only the reply to the refused recipient's RCPT TO is checked, and its code must
                // be 550.
                refusedRcpt = reply.at("code") == 550;
            }
        }
        EXPECT_TRUE(refusedRcpt) << delivery.dump(2);
    }
    {
        SCOPED_TRACE("by the sender and the day, and by the queue pair");
        // The queue pair is read from the JSON trace and then used to trace the spool file
        // XMT/<pair>.rcv directly.
        const std::string pair =
            nlohmann::json::parse(tool(work, {"trace", cases[0].messageId, "--json"}).out)
                .at("messages")
                .at(0)
                .at("pair");
        const ToolRun byPair = tool(work, {"trace", "XMT/" + pair + ".rcv"});
        EXPECT_EQ(byPair.status, 0) << byPair.out;
        EXPECT_NE(byPair.out.find("<" + cases[0].messageId + ">"), std::string::npos) << byPair.out;
        char today[16];
        const std::time_t now = std::time(nullptr);
        // Today's local date as YYYY-MM-DD: 10 characters and the terminator fit in 16.
        std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
        const ToolRun bySender =
            tool(work, {"trace", "--from", "offers@bulk.example", "--date", today});
        EXPECT_EQ(bySender.status, 0) << bySender.out;
        EXPECT_NE(bySender.out.find("<" + cases[7].messageId + ">"), std::string::npos)
            << bySender.out;
        EXPECT_EQ(bySender.out.find("<" + cases[0].messageId + ">"), std::string::npos)
            << bySender.out;
    }
    {
        SCOPED_TRACE("not found");
        const ToolRun trace = tool(work, {"trace", "<nobody@nowhere.example>"});
        EXPECT_EQ(trace.status, 1);
        EXPECT_NE(trace.out.find("No message found for <nobody@nowhere.example>.\nSearched:\n"
                                 "  the road journal "),
                  std::string::npos)
            << trace.out;
        // A pair name that matches no spool file. The message must list the three folders that
        // were searched.
        const ToolRun byPair = tool(work, {"trace", "7-77"});
        EXPECT_EQ(byPair.status, 1);
        EXPECT_NE(byPair.out.find("the spool folders RCV, XMT and FAILED for a pair named 7-77"),
                  std::string::npos)
            << byPair.out;
    }
    {
        SCOPED_TRACE("a journal from before it kept where the lines are");
        // Removes every "logged" event from each day file of the ROAD journal. The journal then no
        // longer says where the log lines are, so trace must point to the POP3- and SMTP- logs
        // instead of quoting the download's lines.
        for (const auto& day : std::filesystem::directory_iterator(work.file("ROAD"))) {
            std::istringstream lines(readBytes(day.path().string()));
            std::string older;
            for (std::string line; std::getline(lines, line);) {
                if (line.find(R"("event":"logged")") == std::string::npos) older += line + "\n";
            }
            writeBytes(day.path().string(), older);
        }
        const ToolRun trace = tool(work, {"trace", "<" + cases[0].messageId + ">"});
        EXPECT_EQ(trace.status, 0) << trace.out;
        for (const char* line : {"delivery of pair ", "Now: XMT/", "Activity log:\n",
                                 "  (the road journal does not say where the log lines of its "
                                 "download at ",
                                 "look in POP3-", "look in SMTP-"}) {
            EXPECT_NE(trace.out.find(line), std::string::npos) << line << "\n" << trace.out;
        }
        // Without those events, no download line may be quoted.
        EXPECT_EQ(trace.out.find(" Message From "), std::string::npos) << trace.out;
    }
}

TEST(Requeue, SendsFailedMailAgainUnderAFreeNameOverwritingNothingAndNeverUnderALock) {
    TempWorkFolder work;
    MailboxCase refused{"refused recipient", "Default", kRefused, 0, std::string(kFrom)};
    refused.user = freshUser();
    refused.messageId = "requeue." + refused.user + "@example.org";
    ASSERT_TRUE(servers->dovecot.PlaceMessage(refused.user, messageOf(refused)));
    writeConfiguration(work, {refused}, servers->refusing.Port());
    ASSERT_EQ(runOnce(work), 4) << readBytes(work.file("once.out"));
    // In a fresh folder the first pair is named 0-1, and the refused message sits there in FAILED.
    ASSERT_TRUE(std::filesystem::exists(work.file("FAILED/0-1.rcv")));

    // Another message waits in RCV under the failed one's name.
    const std::string waitingRecipients = "SOMEONE@EXAMPLE.ORG\nWAITING@LAN.EXAMPLE\n";
    const std::string waitingMessage = "From: someone@example.org\r\nSubject: waiting\r\n\r\nw\r\n";
    // A different message placed under RCV/0-1 forces requeue to pick another free name without
    // overwriting it.
    writeBytes(work.file("RCV/0-1.rcp"), waitingRecipients);
    writeBytes(work.file("RCV/0-1.rcv"), waitingMessage);

    {
        SCOPED_TRACE("while a gateway holds the folder");
        // The lock is held only within this block. Requeue must exit 3, name the holder's program
        // and process, and leave FAILED untouched.
        WorkFolderLock gateway(work.folder());
        ASSERT_EQ(gateway.acquire("velquorind"), WorkFolderLock::Outcome::Taken);
        const ToolRun requeue = tool(work, {"requeue", "--all"});
        EXPECT_EQ(requeue.status, 3);
        EXPECT_NE(requeue.out.find("is in use by velquorind (process "), std::string::npos)
            << requeue.out;
        EXPECT_TRUE(std::filesystem::exists(work.file("FAILED/0-1.rcv")));
    }

    const ToolRun requeue = tool(work, {"requeue", "0-1"});
    EXPECT_EQ(requeue.status, 0) << requeue.out;
    // 0-1 is taken in RCV, so the failed message moves to the next free name, 0-2.
    EXPECT_NE(requeue.out.find("FAILED/0-1 -> RCV/0-2 (its name was taken)"), std::string::npos)
        << requeue.out;
    EXPECT_EQ(readBytes(work.file("RCV/0-1.rcv")), waitingMessage);
    EXPECT_EQ(readBytes(work.file("RCV/0-1.rcp")), waitingRecipients);
    EXPECT_EQ(filesIn(work, "FAILED"), 0);
    // A second requeue of 0-1 finds nothing in FAILED and exits 1.
    EXPECT_EQ(tool(work, {"requeue", "0-1"}).status, 1);  // no longer in FAILED

    // The cause is fixed: the office server now takes the recipient.
    writeConfiguration(work, {refused}, servers->accepting.Port());
    // Both waiting pairs are sent through the accepting server: 0-2, the requeued message, and
    // 0-1, the planted one.
    EXPECT_EQ(runOnce(work), 0) << readBytes(work.file("once.out"));
    int delivered = 0;
    for (const ReceivedMessage& m : servers->accepting.Messages()) {
        if (m.data.find(refused.messageId) != std::string::npos) {
            ++delivered;
            // The requeued message keeps only its original recipient.
            EXPECT_EQ(m.recipients, std::vector<std::string>{kRefused});
        }
    }
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(readBytes(work.file("XMT/0-1.rcv")), waitingMessage);
    EXPECT_TRUE(std::filesystem::exists(work.file("XMT/0-2.rcv")));

    const ToolRun trace = tool(work, {"trace", refused.messageId});
    for (const char* line :
         {"refused, filed under FAILED", "sent again: FAILED/0-1 back to RCV as 0-2",
          "delivery of pair 0-2 to 127.0.0.1:", "delivered, filed under XMT", "Now: XMT/0-2.rcv"}) {
        EXPECT_NE(trace.out.find(line), std::string::npos) << line << "\n" << trace.out;
    }
    // The log lines are those of this message's deliveries, whole, and not those of the other
    // message that had its first pair name, delivered in the same second.
    EXPECT_EQ(trace.out.find("WAITING@LAN.EXAMPLE"), std::string::npos) << trace.out;
    EXPECT_NE(trace.out.find(" RCPT TO:<REFUSED@LAN.EXAMPLE>\n"), std::string::npos) << trace.out;
    // The log's own wording puts ".Error 550" directly after the FAILED file path.
    EXPECT_NE(trace.out.find(" Mail saved in file " + work.file("FAILED/0-1.rcv") + ".Error 550"),
              std::string::npos)
        << trace.out;
    EXPECT_NE(trace.out.find(" DATA\n"), std::string::npos) << trace.out;

    // The pair name the failed message gave up is the other message's now, which the journal
    // never saw queued: it is shown from its files.
    const ToolRun other = tool(work, {"trace", "0-1"});
    EXPECT_EQ(other.status, 0) << other.out;
    for (const char* line :
         {"Queue pair 0-1 (not in the road journal", "Sender: SOMEONE@EXAMPLE.ORG",
          "Recipient: WAITING@LAN.EXAMPLE", "Now: XMT/0-1.rcv"}) {
        EXPECT_NE(other.out.find(line), std::string::npos) << line << "\n" << other.out;
    }
}

}  // namespace
