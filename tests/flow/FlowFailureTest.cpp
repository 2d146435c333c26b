// Failures of the flow: the POP3 side (login, name lookup, refused connection, TLS, a connection
// dropped in the middle of RETR, a full spool disk) and the SMTP side (server down, 550, 451 on a
// recipient and at the end of DATA). Nothing may be lost: what was not queued stays on the
// server, what was not delivered stays in RCV until a later pass delivers it.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "testing/doubles/ScriptedServer.h"
#include "testing/peers/LoopbackPorts.h"
#include "tests/flow/FlowHarness.h"

namespace {

const std::string kMail = Message("From: carol@else.example\nTo: desk@office.example\n");

TEST(FlowPopSession, StopRequestAndEmptyMailboxLogOutWithoutError) {
    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, kMail));
    FlowHarness flow(user);
    // Clearing the running flag before the download makes the session stop after login. It logs
    // out cleanly, reports no error and queues nothing.
    flow.running() = false;
    flow.download();
    EXPECT_FALSE(flow.downloadError());
    EXPECT_TRUE(flow.pop3Logged("Aborting downloading on user request"));
    EXPECT_TRUE(flow.pop3Logged("Logout from mailbox"));
    EXPECT_TRUE(flow.files(WorkFolder::Folder::Rcv, ".rcv").empty());

    // An empty mailbox gives exactly this log: the raw STAT reply "+OK 0 0" with its CRLF, a
    // zero-count summary, then a clean logout and close.
    FlowHarness empty(FreshPopUser());
    empty.download();
    EXPECT_FALSE(empty.downloadError());
    const std::string server = empty.mailbox().server.view().data();
    EXPECT_EQ(empty.pop3Log(),
              (std::vector<std::string>{
                  "Opening connection to " + server,
                  "Login to mailbox " + std::string(empty.mailbox().mailbox.view()),
                  "Login successfull",
                  "+OK 0 0\r\n",
                  "0 message(s) of 0 bytes in mailbox",
                  "Logout from mailbox",
                  "Closed connection to " + server,
              }));
}

TEST(FlowPopFailures, WrongPasswordIsReportedWithTheServersReply) {
    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, kMail));
    FlowHarness flow(user);
    // The failed PASS line carries Dovecot's reply verbatim. The session ends without a logout
    // line, and the message stays on the server.
    flow.mailbox().password.assign("wrong");
    flow.download();
    EXPECT_TRUE(flow.downloadError());
    EXPECT_TRUE(
        flow.pop3Logged("PASS command failed. Error--ERR [AUTH] Authentication failed.\r\n"));
    EXPECT_FALSE(flow.pop3Logged("Logout from mailbox"));
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 1);
}

TEST(FlowPopFailures, UnreachableServersFailTheOpen) {
    struct Case {
        std::string server;
        std::string reason;
        std::string hint;
    };
    // The empty label makes the resolver refuse the name itself, without asking a name server.
    const Case cases[] = {
        {"pop..vq-flow.invalid", "Name or service not known", "check the server's name"},
        {"127.0.0.1:" + std::to_string(PickFreeLoopbackPort()), "Connection refused",
         "no POP3 server listens on this port: check the server's name and port (110 for POP3 "
         "and /tls, 995 with /ssl)"},
    };
    // "nobody" is not a Dovecot user, which does not matter because neither case reaches login.
    for (const auto& [server, reason, hint] : cases) {
        SCOPED_TRACE(server);
        FlowHarness flow("nobody");
        // The first server has an empty label between two dots. The second targets a loopback port
        // that was free when picked, where nothing listens.
        flow.mailbox().server.assign(server);
        flow.download();
        EXPECT_TRUE(flow.downloadError());
        // The failure line has no reply to show; the reason and the fix follow on lines of
        // their own.
        EXPECT_EQ(flow.pop3Log(),
                  (std::vector<std::string>{"Opening connection to " + server,
                                            "Unable to open connection. Error-",
                                            "Connection error: " + reason, "Hint: " + hint}));
        // Only the tooltip set when the download starts is shown; no failure adds another.
        EXPECT_EQ(flow.host().tooltips(), (std::vector<std::string>{"Downloading from nobody"}));
    }
}

// Covers POP3S and STLS, each trusted and untrusted, plus novalidate-cert written in lower case
// and in mixed case.
TEST(FlowPopFailures, TlsIsVerifiedUnlessTheMailboxSaysNovalidateCert) {
    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, kMail));
    const std::string pop3s = "localhost/ssl:" + std::to_string(Servers().dovecot.Pop3sPort());
    const std::string stls = "localhost/tls:" + std::to_string(Servers().dovecot.Pop3Port());
    struct Case {
        std::string server;
        bool trusted;
        bool ok;
    } cases[] = {
        {pop3s, true, true},
        {stls, true, true},
        {pop3s, false, false},
        {stls, false, false},
        {pop3s + "/novalidate-cert", false, true},
        {"localhost/TLS/NoValidate-Cert:" + std::to_string(Servers().dovecot.Pop3Port()), false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server + (c.trusted ? " trusted" : " untrusted"));
        FlowHarness flow(user);
        flow.mailbox().server.assign(c.server);
        // An untrusted case swaps the CA file for OtherCaCertificate. With it, the cases expect
        // the handshake to fail unless the server string carries novalidate-cert.
        if (!c.trusted) flow.tls().caFile = Servers().authority.OtherCaCertificate();
        flow.download();
        EXPECT_EQ(flow.downloadError(), !c.ok);
        EXPECT_EQ(flow.pop3Logged("Login successfull"), c.ok);
        EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), c.ok ? 1u : 0u);
        if (!c.ok) {
            // A failed STLS upgrade and a failed implicit-TLS connect log different first lines.
            // In both cases an "SSL error: " line mentioning the certificate must follow somewhere
            // in the log.
            const bool stlsCase = c.server.find("/tls") != std::string::npos;
            EXPECT_TRUE(flow.pop3Logged(stlsCase ? "Unable to open SSL"
                                                 : "Unable to open connection. Error-"));
            bool reasonLogged = false;
            for (const auto& line : flow.pop3Log()) {
                reasonLogged |= line.rfind("SSL error: ", 0) == 0 &&
                                line.find("certificate") != std::string::npos;
            }
            EXPECT_TRUE(reasonLogged);
        }
    }
    // The message stays on the server throughout, since no case deletes after download.
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 1);
}

TEST(FlowPopFailures, ConnectionDroppedInRetrQueuesNothing) {
    using S = ScriptedServer;
    // The script replies in order, one ReadLine per client command: login, STAT for one 5000-byte
    // message, a refused CAPA, the UIDL listings, LIST and TOP. Then it sends a RETR reply cut off
    // mid-body and closes the connection.
    ScriptedServer server({
        S::Send("+OK ready\r\n"),
        S::ReadLine(),
        S::Send("+OK\r\n"),  // USER
        S::ReadLine(),
        S::Send("+OK\r\n"),  // PASS
        S::ReadLine(),
        S::Send("+OK 1 5000\r\n"),  // STAT
        S::ReadLine(),
        S::Send("-ERR unknown\r\n"),  // CAPA
        S::ReadLine(),
        S::Send("+OK\r\n1 uid-1\r\n.\r\n"),  // UIDL
        S::ReadLine(),
        S::Send("+OK 1 uid-1\r\n"),  // UIDL 1
        S::ReadLine(),
        S::Send("+OK 1 5000\r\n"),  // LIST 1
        S::ReadLine(),
        S::Send("+OK\r\nFrom: a@b.example\r\n\r\n.\r\n"),  // TOP 1 10
        S::ReadLine(),
        S::Send("+OK\r\nFrom: a@b.example\r\n\r\nhalf a bo"),  // RETR 1
        S::Close(),
    });
    FlowHarness flow("scripted");
    flow.mailbox().server.assign("127.0.0.1:" + std::to_string(server.Port()));
    // Deletion is on, so the absence of DELE in the transcript shows that a failed RETR leads to
    // no deletion.
    flow.mailbox().deleteAfterDownload = 1;
    flow.download();
    const std::string transcript = server.Transcript();
    EXPECT_NE(transcript.find("RETR 1\r\n"), std::string::npos);
    EXPECT_EQ(transcript.find("DELE"), std::string::npos);
    // The cut reply must be reported as a RETR failure and also as a connection error line.
    EXPECT_TRUE(flow.downloadError());
    const std::vector<std::string> log = flow.pop3Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("RETR command failed. Error-");
    }));
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Connection error: the server closed the connection"),
        log.end());
    bool reported = false;
    for (const auto& line : flow.pop3Log()) reported |= line.rfind("RETR command failed.", 0) == 0;
    EXPECT_TRUE(reported) << testing::PrintToString(flow.pop3Log());
    // Nothing of the partial message stays queued, neither a message file nor a recipient file.
    EXPECT_TRUE(flow.files(WorkFolder::Folder::Rcv, ".rcv").empty());
    EXPECT_TRUE(flow.files(WorkFolder::Folder::Rcv, ".rcp").empty());
}

TEST(FlowPopFailures, FullSpoolDiskLeavesTheMessageOnTheServer) {
    TempWorkFolder mountPoint;
    // A 64 KiB tmpfs becomes the work folder, so the 200000-byte message cannot be spooled.
    // Mounting needs privileges, so the test is skipped where mount fails.
    if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    // This guard is declared after mountPoint, so it is destroyed first and detaches the mount
    // before the folder is removed. The harness declared later still is destroyed before both.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint.path()};

    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(
        user, Message("From: carol@else.example\n", std::string(200000, 'x') + "\n")));
    FlowHarness flow(user, mountPoint.path());
    flow.mailbox().deleteAfterDownload = 1;
    flow.download();
    EXPECT_TRUE(flow.downloadError());  // a message left on the server for an error
    bool reported = false;
    for (const auto& line : flow.pop3Log()) {
        reported |= line.rfind("Unable to create queue file ", 0) == 0;
    }
    EXPECT_TRUE(reported);
    // The message is not deleted, so the server still holds it for a later check.
    EXPECT_FALSE(flow.pop3Logged("Deleting Message 1 of 1"));
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 1);
    EXPECT_TRUE(flow.files(WorkFolder::Folder::Rcv, ".rcv").empty());
    EXPECT_TRUE(flow.files(WorkFolder::Folder::Rcv, ".rcp").empty());
}

// A fresh work folder holding one downloaded pair for the given recipient.
class FlowUpload : public testing::Test {
protected:
    // Each call makes a new user and a new harness, replacing any earlier harness, and downloads
    // one pair with the given recipient. It then empties the shared recorder so the test sees only
    // its own uploads.
    void Queue(const std::string& recipient) {
        user = FreshPopUser();
        ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, kMail));
        flow = std::make_unique<FlowHarness>(user);
        flow->mailbox().recipient.assign(recipient);
        flow->download();
        ASSERT_EQ(flow->files(WorkFolder::Folder::Rcv, ".rcv").size(), 1u);
        Servers().recorder.Clear();
    }
    // The text of the one pair queued, as an upload sends it.
    std::string QueuedText() const {
        // Strips the four characters of ".rcv" to get the pair's base name, such as "0-1", and
        // reads that pair's message file.
        const std::string rcv = flow->files(WorkFolder::Folder::Rcv, ".rcv")[0];
        return FlowHarness::readQueueFile(flow->folder().queueFile(WorkFolder::Folder::Rcv,
                                                                   rcv.substr(0, rcv.size() - 4),
                                                                   WorkFolder::QueueFile::Message));
    }
    size_t InRcv() const { return flow->files(WorkFolder::Folder::Rcv, ".rcv").size(); }
    size_t InXmt() const { return flow->files(WorkFolder::Folder::Xmt, ".rcv").size(); }
    size_t InFailed() const { return flow->files(WorkFolder::Folder::Failed, ".rcv").size(); }

    std::string user;
    std::unique_ptr<FlowHarness> flow;
};

TEST_F(FlowUpload, ServerDownLeavesPairsWaiting) {
    Queue("DESK@LAN.EXAMPLE");
    // The port was free when picked, so nothing listens on it. upload returns 1 on both passes
    // even though only the second delivers, so its value does not count deliveries.
    const uint16_t closed = PickFreeLoopbackPort();
    EXPECT_EQ(flow->upload(closed), 1);
    EXPECT_TRUE(flow->smtpLogged("Unable to open connection.Error -0"));
    EXPECT_TRUE(flow->smtpLogged("Connection error: Connection refused"));
    EXPECT_EQ(InRcv(), 1u);
    EXPECT_EQ(flow->upload(Servers().recorder.Port()), 1);
    EXPECT_EQ(InXmt(), 1u);
    EXPECT_EQ(Servers().recorder.Messages().size(), 1u);
}

TEST_F(FlowUpload, RefusedRecipientFilesUnderFailed) {
    Queue(kRefusedRecipient);
    flow->upload(Servers().recorder.Port());
    EXPECT_TRUE(flow->smtpLogged("RCPT TO command failed"));
    const std::string failed =
        flow->folder().queueFile(WorkFolder::Folder::Failed, "0-1", WorkFolder::QueueFile::Message);
    // A 550 to RCPT files both halves of the pair under Failed. The log names the failed message
    // file together with the reply code.
    EXPECT_TRUE(flow->smtpLogged("Mail saved in file " + failed + ".Error 550"));
    EXPECT_TRUE(flow->smtpLogged("Bye server"));
    EXPECT_EQ(InFailed(), 1u);
    EXPECT_EQ(flow->files(WorkFolder::Folder::Failed, ".rcp").size(), 1u);
    EXPECT_EQ(InRcv(), 0u);
    EXPECT_TRUE(Servers().recorder.Messages().empty());
}

TEST_F(FlowUpload, DroppedConnectionLeavesThePairWaiting) {
    Queue(kDropRecipient);
    flow->upload(Servers().recorder.Port());
    const std::vector<std::string> log = flow->smtpLog();
    // The recorder closes the connection at this recipient. The RCPT failure must be followed
    // directly by a connection error line, and the pair stays in RCV.
    const auto failed = std::find(log.begin(), log.end(), "RCPT TO command failed");
    ASSERT_NE(failed, log.end());
    // Checked before failed[1] is read, so an end iterator is never dereferenced.
    ASSERT_NE(failed + 1, log.end());
    EXPECT_EQ(failed[1].rfind("Connection error: ", 0), 0u) << failed[1];
    EXPECT_EQ(InRcv(), 1u);
    EXPECT_EQ(InFailed() + InXmt(), 0u);
}

TEST_F(FlowUpload, EhloRefusedWithFiveHundredFallsBackToHelo) {
    using S = ScriptedServer;
    // The client greets with the machine's host name. The buffer is zeroed and its last byte held
    // back, so the name stays terminated even if gethostname fills the rest.
    char name[1024] = {};
    gethostname(name, sizeof name - 1);
    const std::string host = name;
    struct Case {
        const char* heloReply;
        WorkFolder::Folder folder;
    } cases[] = {{"250 hello\r\n", WorkFolder::Folder::Xmt},
                 {"550 go away\r\n", WorkFolder::Folder::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heloReply);
        Queue("DESK@LAN.EXAMPLE");
        const std::string body = QueuedText();
        const bool accepted = c.folder == WorkFolder::Folder::Xmt;
        // EHLO gets 502, so the client must fall back to HELO. After a 250 the whole transaction
        // runs; after a 550 only QUIT follows, and the pair is filed under Failed.
        std::vector<S::Step> script = {S::Send("220 x\r\n"), S::ReadLine(),
                                       S::Send("502 5.5.1 EHLO not here\r\n"), S::ReadLine(),
                                       S::Send(c.heloReply)};
        if (accepted) {
            for (const char* reply : {"250 sender\r\n", "250 recipient\r\n", "354 go\r\n"}) {
                script.push_back(S::ReadLine());
                script.push_back(S::Send(reply));
            }
            // Reads the text plus the three bytes of the closing ".\r\n"; the queued text already
            // ends with CRLF, so the dot stands on its own line.
            script.push_back(S::ReadBytes(body.size() + 3));
            script.push_back(S::Send("250 queued\r\n"));
        }
        script.push_back(S::ReadLine());
        script.push_back(S::Send("221 bye\r\n"));
        ScriptedServer server(script);
        flow->upload(server.Port());
        std::string expected = "EHLO " + host + "\r\nHELO " + host + "\r\n";
        if (accepted) {
            expected += "MAIL FROM:<CAROL@ELSE.EXAMPLE>\r\nRCPT TO:<DESK@LAN.EXAMPLE>\r\nDATA\r\n" +
                        body + ".\r\n";
        }
        expected += "QUIT\r\n";
        EXPECT_EQ(server.Transcript(), expected);
        EXPECT_EQ(flow->smtpLogged("HELO command failed"), !accepted);
        EXPECT_EQ(flow->files(c.folder, ".rcv").size(), 1u);
    }
}

TEST_F(FlowUpload, TemporaryFailuresWaitUntilTheReceiverAccepts) {
    struct Case {
        const char* name;
        uint16_t port;
        const char* failure;
    } cases[] = {
        {"451 to RCPT", Servers().tempfailRcpt.Port(), "RCPT TO command failed"},
        {"451 at the end of DATA", Servers().tempfailData.Port(), "Send Data failed. Error 451"},
    };
    // Each case queues a new pair and sends it to a sink that answers 451. It checks the pair
    // waits in RCV, then delivers it to the recorder on the next pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue("DESK@LAN.EXAMPLE");
        flow->upload(c.port);
        EXPECT_TRUE(flow->smtpLogged(c.failure));
        EXPECT_TRUE(flow->smtpLogged("Bye server"));
        EXPECT_EQ(InRcv(), 1u);
        EXPECT_EQ(InXmt() + InFailed(), 0u);

        flow->upload(Servers().recorder.Port());
        EXPECT_EQ(InRcv(), 0u);
        EXPECT_EQ(InXmt(), 1u);
        auto received = Servers().recorder.Messages();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].recipients, (std::vector<std::string>{"DESK@LAN.EXAMPLE"}));
        EXPECT_EQ(received[0].data, WithCrLf(kMail));
    }
}

TEST_F(FlowUpload, UnreadableRecipientFileLeavesThePairWaiting) {
    Queue("DESK@LAN.EXAMPLE");
    const std::string rcp =
        flow->folder().queueFile(WorkFolder::Folder::Rcv, "0-1", WorkFolder::QueueFile::Recipients);
    const std::string saved = readBytes(rcp);
    // With the recipient file gone, the pair cannot be sent and stays in RCV. Writing the file
    // back lets the next pass deliver it.
    std::remove(rcp.c_str());
    flow->upload(Servers().recorder.Port());
    EXPECT_TRUE(flow->smtpLogged("Unable to open " + rcp));
    EXPECT_TRUE(flow->smtpLogged("Bye server"));
    EXPECT_EQ(InRcv(), 1u);
    EXPECT_EQ(InXmt() + InFailed(), 0u);

    writeBytes(rcp, saved);
    flow->upload(Servers().recorder.Port());
    EXPECT_EQ(InXmt(), 1u);
    EXPECT_EQ(Servers().recorder.Messages().size(), 1u);
}

TEST_F(FlowUpload, EmptyMessageFileIsReportedEveryPassAndStays) {
    Queue("DESK@LAN.EXAMPLE");
    const std::string rcv =
        flow->folder().queueFile(WorkFolder::Folder::Rcv, "0-1", WorkFolder::QueueFile::Message);
    // The message file is emptied. Each pass logs "Blank file" for it and leaves the pair in
    // place, so two passes give two such lines.
    writeBytes(rcv, "");
    flow->upload(Servers().recorder.Port());
    flow->upload(Servers().recorder.Port());
    int blank = 0;
    for (const auto& line : flow->smtpLog()) blank += line == "Blank file " + rcv;
    EXPECT_EQ(blank, 2);
    EXPECT_EQ(InRcv(), 1u);
}

}  // namespace

namespace {

// Only a 354 to DATA lets the text go out, and only a 2xx after it files the pair under XMT: a
// server that answers otherwise has not taken the message, whatever the digit says.
TEST_F(FlowUpload, OnlyA354StartsTheTextAndOnlyA2xxAfterItDelivers) {
    using S = ScriptedServer;
    // dataReply answers DATA. endReply answers the end of the text, or is null when the text must
    // not be sent. folder is where the pair must end up.
    struct Case {
        const char* name;
        bool pipelining;
        const char* dataReply;
        const char* endReply;  // nullptr: the text must not go out
        WorkFolder::Folder folder;
    } cases[] = {
        {"250 to DATA", false, "250 sure\r\n", nullptr, WorkFolder::Folder::Rcv},
        {"250 to DATA, pipelined", true, "250 sure\r\n", nullptr, WorkFolder::Folder::Rcv},
        {"354 after the text", false, "354 go\r\n", "354 more?\r\n", WorkFolder::Folder::Rcv},
        {"354 after the text, pipelined", true, "354 go\r\n", "354 more?\r\n",
         WorkFolder::Folder::Rcv},
        {"250 after the text", false, "354 go\r\n", "250 queued\r\n", WorkFolder::Folder::Xmt},
        {"554 after the text", false, "354 go\r\n", "554 no\r\n", WorkFolder::Folder::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue("DESK@LAN.EXAMPLE");
        const std::string body = QueuedText();
        std::vector<S::Step> script = {
            S::Send("220 x\r\n"), S::ReadLine(),
            S::Send(c.pipelining ? "250-x\r\n250 PIPELINING\r\n" : "250 x\r\n")};
        // With PIPELINING the server reads MAIL, RCPT and DATA before answering all three in one
        // write; without it, each command gets its reply in turn.
        if (c.pipelining) {
            script.insert(script.end(),
                          {S::ReadLine(), S::ReadLine(), S::ReadLine(),
                           S::Send(std::string("250 sender\r\n250 recipient\r\n") + c.dataReply)});
        } else {
            for (const char* reply : {"250 sender\r\n", "250 recipient\r\n", c.dataReply}) {
                script.push_back(S::ReadLine());
                script.push_back(S::Send(reply));
            }
        }
        if (c.endReply != nullptr) {
            script.push_back(S::ReadBytes(body.size() + 3));
            script.push_back(S::Send(c.endReply));
        }
        script.push_back(S::ReadLine());
        script.push_back(S::Send("221 bye\r\n"));
        ScriptedServer server(script);
        flow->upload(server.Port());
        const std::string transcript = server.Transcript();
        const std::string envelope =
            "MAIL FROM:<CAROL@ELSE.EXAMPLE>\r\nRCPT TO:<DESK@LAN.EXAMPLE>\r\nDATA\r\n";
        const std::size_t sent = transcript.find(envelope);
        ASSERT_NE(sent, std::string::npos) << transcript;
        // A second 354 after the text is not a delivery, so those pairs stay in RCV just like the
        // pairs answered 250 to DATA.
        EXPECT_EQ(transcript.substr(sent + envelope.size()),
                  (c.endReply != nullptr ? body + ".\r\n" : std::string()) + "QUIT\r\n");
        EXPECT_EQ(flow->files(c.folder, ".rcv").size(), 1u);
        // The pair must be in its expected folder and in neither of the other two.
        for (WorkFolder::Folder other :
             {WorkFolder::Folder::Rcv, WorkFolder::Folder::Xmt, WorkFolder::Folder::Failed}) {
            if (other != c.folder) {
                EXPECT_TRUE(flow->files(other, ".rcv").empty());
            }
        }
    }
}

// A pipelined group whose only recipient is refused but whose DATA the server still answers with
// 354 (RFC 2920 section 3.1): the data is ended with a lone dot before QUIT, which the server
// would otherwise take as message text and wait.
TEST_F(FlowUpload, APipelinedGroupWithEveryRecipientRefusedEndsTheDataBeforeQuit) {
    using S = ScriptedServer;
    Queue("DESK@LAN.EXAMPLE");
    // The server answers the pipelined group with 250 to MAIL, 550 to RCPT and 354 to DATA. It
    // then reads the lone dot and replies 554, and finally reads QUIT.
    ScriptedServer server({S::Send("220 x\r\n"), S::ReadLine(),
                           S::Send("250-x\r\n250 PIPELINING\r\n"), S::ReadLine(), S::ReadLine(),
                           S::ReadLine(), S::Send("250 sender\r\n550 no such user\r\n354 go\r\n"),
                           S::ReadLine(), S::Send("554 no valid recipients\r\n"), S::ReadLine(),
                           S::Send("221 bye\r\n")});
    flow->upload(server.Port());
    const std::string transcript = server.Transcript();
    EXPECT_TRUE(transcript.ends_with("RCPT TO:<DESK@LAN.EXAMPLE>\r\nDATA\r\n.\r\nQUIT\r\n"))
        << transcript;
    EXPECT_TRUE(flow->smtpLogged("RCPT TO command failed"));
    // The refused recipient files the pair under Failed, even though the data phase was opened.
    EXPECT_EQ(InFailed(), 1u);
}

// A reply to no command (one too many after EHLO, a 250 behind the 354) would shift every later
// reply by one, and the pair would be filed on another command's reply: the transaction ends
// there, nothing more is sent, and the pair waits for the next pass.
TEST_F(FlowUpload, AReplyToNoCommandEndsTheTransactionUnfiled) {
    using S = ScriptedServer;
    struct Case {
        const char* name;
        std::vector<S::Step> afterGreeting;
        // afterGreeting scripts what follows the 220 greeting; lastCommand is the last command the
        // client may send before QUIT.
        const char* lastCommand;
    } cases[] = {
        {"one too many after EHLO", {S::ReadLine(), S::Send("250 x\r\n250 again\r\n")}, "EHLO"},
        {"one too many after EHLO, pipelined",
         {S::ReadLine(), S::Send("250-x\r\n250 PIPELINING\r\n250 again\r\n")},
         "EHLO"},
        {"a 250 behind the 354",
         {S::ReadLine(), S::Send("250 x\r\n"), S::ReadLine(), S::Send("250 sender\r\n"),
          S::ReadLine(), S::Send("250 recipient\r\n"), S::ReadLine(),
          S::Send("354 go\r\n250 queued\r\n")},
         "DATA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue("DESK@LAN.EXAMPLE");
        std::vector<S::Step> script = {S::Send("220 x\r\n")};
        script.insert(script.end(), c.afterGreeting.begin(), c.afterGreeting.end());
        script.insert(script.end(), {S::ReadLine(), S::Send("221 bye\r\n")});
        ScriptedServer server(script);
        flow->upload(server.Port());
        const std::string transcript = server.Transcript();
        const std::size_t last = transcript.rfind(c.lastCommand);
        ASSERT_NE(last, std::string::npos) << transcript;
        // The offset skips the rest of that command's line; only QUIT may follow it, and the pair
        // must stay in RCV with nothing filed.
        EXPECT_EQ(transcript.substr(transcript.find("\r\n", last) + 2), "QUIT\r\n");
        EXPECT_EQ(InRcv(), 1u);
        EXPECT_EQ(InXmt() + InFailed(), 0u);
    }
}

}  // namespace
