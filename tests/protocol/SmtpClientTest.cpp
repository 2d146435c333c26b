// VqSmtpClient against a scripted server: exact command transcripts, multi-line and odd replies,
// SendData on the wire, authentication, STARTTLS refusals, refused arguments.
#include "protocol/VqBase64.h"
#include "protocol/VqSmtpClient.h"
#include "testing/doubles/ScriptedServer.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace {

using S = ScriptedServer;

// Copies by data and length, so a reply with embedded NUL bytes is compared in full.
std::string Str(const VqString& s) {
    return std::string(s.data(), s.length());
}

// The buffer starts zeroed and one byte is held back, so the name stays terminated even if
// gethostname truncates it; this is the name EHLO and HELO must send.
std::string HostName() {
    char name[1024] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

TEST(SmtpClient, TransactionSendsTheExactCommands) {
    // The server replies only after reading each line, so every client call waits for the reply to
    // its own command.
    ScriptedServer server({
        S::Send("220 ready\r\n"),
        S::ReadLine(),
        S::Send("250-first\r\n250-SIZE 100\r\n250 \r\n"),
        S::ReadLine(),
        S::Send("250 ok\r\n"),
        S::ReadLine(),
        S::Send("250 ok\r\n"),
        S::ReadLine(),
        S::Send("550 5.1.1 no such user\r\n"),
        S::ReadLine(),
        S::Send("354 go\r\n"),
        S::ReadBytes(9),
        S::Send("250 queued\r\n"),
        S::ReadLine(),
        S::Send("221 bye\r\n"),
    });
    {
        VqSmtpClient smtp;
        EXPECT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
        EXPECT_EQ(smtp.Ehlo(), 250);
        // A multi-line reply is kept whole, including a last line with no text after "250 ".
        EXPECT_EQ(Str(smtp.Response()), "250-first\r\n250-SIZE 100\r\n250 \r\n");
        EXPECT_EQ(smtp.MailFrom("A@EXAMPLE.ORG"), 250);
        EXPECT_EQ(smtp.RcptTo("B@EXAMPLE.ORG"), 250);
        // A 550 refusal is returned as its code, and Response holds that reply.
        EXPECT_EQ(smtp.RcptTo("C@EXAMPLE.ORG"), 550);
        EXPECT_EQ(Str(smtp.Response()), "550 5.1.1 no such user\r\n");
        EXPECT_EQ(smtp.LastCommand(), 3);
        EXPECT_EQ(smtp.Data(), 354);
        // ".hi\r\n" (5 bytes) goes out as "..hi\r\n" plus ".\r\n", 6 + 3 = 9 bytes, which matches
        // ReadBytes(9).
        EXPECT_EQ(smtp.SendData(".hi\r\n", 5), 250);
        EXPECT_EQ(smtp.Quit(), 221);
    }
    // The client is destroyed in the block above, so its connection is finished before the
    // transcript is compared.
    EXPECT_EQ(server.Transcript(),
              "EHLO " + HostName() +
                  "\r\nMAIL FROM:<A@EXAMPLE.ORG>\r\nRCPT TO:<B@EXAMPLE.ORG>\r\n"
                  "RCPT TO:<C@EXAMPLE.ORG>\r\nDATA\r\n..hi\r\n.\r\nQUIT\r\n");
}

TEST(SmtpClient, SendDataStuffsDotsAndClosesTheBody) {
    // Pairs of body and wire bytes. Empty gives only the terminator. A missing final CR LF is
    // added. Only dots that begin a line are doubled. The two long cases put ".z" at byte 1024 and
    // at kPieceSize. In 3000 dots only the first begins a line.
    const std::pair<std::string, std::string> cases[] = {
        {"", ".\r\n"},
        {"a\r\nb", "a\r\nb\r\n.\r\n"},
        {".\r\nx.y\r\n..\r\n", "..\r\nx.y\r\n...\r\n.\r\n"},
        // A line end that closes one piece and a dot that opens the next.
        {std::string(1022, 'a') + "\r\n.z\r\n", std::string(1022, 'a') + "\r\n..z\r\n.\r\n"},
        {std::string(VqSmtpClient::kPieceSize - 2, 'a') + "\r\n.z\r\n",
         std::string(VqSmtpClient::kPieceSize - 2, 'a') + "\r\n..z\r\n.\r\n"},
        {std::string(3000, '.'), "." + std::string(3000, '.') + "\r\n.\r\n"},
    };
    for (const auto& [body, wire] : cases) {
        // Whole, and a byte at a time: a line that began in an earlier piece is still a line.
        for (bool inPieces : {false, true}) {
            ScriptedServer server(
                {S::Send("220 x\r\n"), S::ReadBytes(wire.size()), S::Send("250 ok\r\n")});
            {
                VqSmtpClient smtp;
                ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
                std::size_t given = 0;
                // The init-capture names the structured binding so the lambda can use it; an empty
                // view marks the end of the body.
                auto next = [&, &body = body]() -> std::string_view {
                    if (given == body.size()) return {};
                    const std::size_t n = inPieces ? 1 : body.size();
                    std::string_view piece(body.data() + given, n);
                    given += n;
                    return piece;
                };
                // Both overloads must yield the same bytes, whether the body comes from a callback
                // or as one VqString.
                EXPECT_EQ(inPieces ? smtp.SendData(next)
                                   : smtp.SendData(VqString(body.data(), body.size())),
                          250);
            }
            // The message shows the first 20 bytes and the mode, so a failing case can be told
            // apart.
            EXPECT_EQ(server.Transcript(), wire) << body.substr(0, 20) << " " << inPieces;
        }
    }
}

TEST(SmtpClient, RepliesWithOddShapes) {
    // Each greeting's code, or 0 when no digits lead it; "22" returns 22 even though it has only
    // two digits.
    const std::pair<std::string, int> cases[] = {
        {"220 fine\r\n", 220},
        {"ready\r\n", 0},  // a greeting without digits
        {"220-a\r\n220-b\r\n220 c\r\n", 220},
        {"22\r\n", 22},
        {"220-" + std::string(20000, 'x') + "\r\n220 " + std::string(17000, 'y') + "\r\n", 220},
        // Bare LF line ends, alone or mixed with CR LF.
        {"220 fine\n", 220},
        {"220-a\n220-b\r\n220 c\n", 220},
    };
    for (const auto& [greeting, code] : cases) {
        ScriptedServer server({S::Send(greeting), S::ReadLine(), S::Send("250 after\n")});
        VqSmtpClient smtp;
        smtp.SetReceiveTimeout(5);
        EXPECT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), code);
        // Response keeps the raw greeting even when its code is 0 or its lines end in bare LF.
        EXPECT_EQ(Str(smtp.Response()), greeting);
        EXPECT_EQ(smtp.Noop(), 250) << "the next reply is read in step";
        EXPECT_EQ(Str(smtp.Response()), "250 after\n");
    }
}

TEST(SmtpClient, AuthPlainSendsTheInitialResponseInOneLine) {
    ScriptedServer server({S::Send("220 x\r\n"), S::ReadLine(), S::Send("235 ok\r\n")});
    {
        VqSmtpClient smtp;
        ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
        // No 334 step: the whole exchange is one line and one reply.
        EXPECT_EQ(smtp.AuthPlain("alice", "pw"), 235);
        EXPECT_EQ(smtp.LastCommand(), 10);
    }
    EXPECT_EQ(server.Transcript(),
              "AUTH PLAIN " + VqBase64::encode(std::string("\0alice\0pw", 9)) + "\r\n");
}

TEST(SmtpClient, AuthLoginSendsSecretsOnlyAfterAContinuation) {
    {
        ScriptedServer server({S::Send("220 x\r\n"), S::ReadLine(), S::Send("334 VXNlcm5hbWU6\r\n"),
                               S::ReadLine(), S::Send("334 UGFzc3dvcmQ6\r\n"), S::ReadLine(),
                               S::Send("235 ok\r\n")});
        {
            VqSmtpClient smtp;
            ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
            EXPECT_EQ(smtp.AuthLogin("alice", "pw"), 235);
            EXPECT_EQ(Str(smtp.Response()), "235 ok\r\n");
        }
        // Each secret line follows a 334 reply, and 235 is the result.
        EXPECT_EQ(server.Transcript(), "AUTH LOGIN\r\nYWxpY2U=\r\ncHc=\r\n");
    }
    for (const char* refusal : {"454 4.7.0 try later\r\n", "504 no\r\n"}) {
        ScriptedServer server({S::Send("220 x\r\n"), S::ReadLine(), S::Send(refusal)});
        {
            VqSmtpClient smtp;
            ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
            // stoi reads the leading code, 454 or 504, and the transcript below shows that no
            // secret followed the refusal.
            EXPECT_EQ(smtp.AuthLogin("alice", "pw"), std::stoi(refusal));
        }
        EXPECT_EQ(server.Transcript(), "AUTH LOGIN\r\n") << refusal;
    }
}

TEST(SmtpClient, OverlongOrUnsafeArgumentsAreRefusedAndNothingIsSent) {
    ScriptedServer server({S::Send("220 x\r\n"), S::ReadLine(), S::Send("250 ok\r\n")});
    {
        VqSmtpClient smtp;
        ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
        // A CR LF inside the address would start a second command, so the call returns 0 and sends
        // nothing.
        EXPECT_EQ(smtp.MailFrom("a@b>\r\nRCPT TO:<evil@x"), 0);
        EXPECT_EQ(smtp.ErrorCode(), 16385);
        EXPECT_EQ(smtp.RcptTo(std::string_view("a\0b", 3)), 0);
        EXPECT_EQ(smtp.Vrfy("x\ny"), 0);
        EXPECT_EQ(smtp.AuthLogin(std::string(766, 'u'), "pw"), 0);
        EXPECT_EQ(smtp.ErrorCode(), 16385);
        // Each refused call writes nothing, so the one scripted ReadLine is still free for HELP,
        // and the transcript holds only that line.
        EXPECT_EQ(smtp.AuthPlain(std::string(500, 'u'), std::string(500, 'p')), 0);
        EXPECT_EQ(smtp.Help(), 250);
    }
    EXPECT_EQ(server.Transcript(), "HELP\r\n");
}

TEST(SmtpClient, StartTlsRefusalKeepsThePlainConnection) {
    for (const char* refusal : {"454 4.7.0 TLS not available\r\n", "502 5.5.1 unknown\r\n"}) {
        ScriptedServer server({S::Send("220 x\r\n"), S::ReadLine(), S::Send(refusal), S::ReadLine(),
                               S::Send("250 ok\r\n")});
        VqSmtpClient smtp;
        ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
        // stoi gives 454 or 502 as the expected code.
        EXPECT_EQ(smtp.StartTls(), std::stoi(refusal));
        EXPECT_EQ(smtp.LastCommand(), 13);
        EXPECT_FALSE(smtp.IsSslActive());
        // The same plain connection still carries commands after the refusal.
        EXPECT_EQ(smtp.Noop(), 250);
    }
}

TEST(SmtpClient, SilentServerGivesZeroAfterTheTimeout) {
    ScriptedServer server({S::Send("220 x\r\n"), S::WaitForClose()});
    VqSmtpClient smtp;
    // Seconds; the server never answers NOOP, so this bounds how long the test waits.
    smtp.SetReceiveTimeout(1);
    ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
    EXPECT_EQ(smtp.Noop(), 0);
    EXPECT_EQ(smtp.ErrorCode(), 10060);
    // No reply code was received, so the failure code stays 0.
    EXPECT_EQ(smtp.FailureCode(), 0);
    EXPECT_EQ(smtp.connectionFailureReason(), "receive time-out: no data for 1 s");
}

TEST(SmtpClient, HeloGreetsWithTheSameName) {
    ScriptedServer server({S::Send("220 x\r\n"), S::ReadLine(), S::Send("502 no EHLO here\r\n"),
                           S::ReadLine(), S::Send("250 hello\r\n")});
    {
        VqSmtpClient smtp;
        ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
        EXPECT_EQ(smtp.Ehlo(), 502);
        // After EHLO is refused, HELO is sent with the same host name.
        EXPECT_EQ(smtp.Helo(), 250);
        EXPECT_EQ(smtp.LastCommand(), 1);
    }
    EXPECT_EQ(server.Transcript(), "EHLO " + HostName() + "\r\nHELO " + HostName() + "\r\n");
}

}  // namespace

namespace {

// A group of commands goes out before any of its replies is read (the server answers only once
// it has all of them); each reply is read by a call that names its own command, in order. Nothing
// goes out behind a command that ends its group, and the message waits for DATA's reply; QUIT
// goes with the message (RFC 2920 section 3.1).
TEST(SmtpClient, AGroupSentAheadGetsItsRepliesInOrder) {
    using R = VqSmtpClient::Request;
    // The three ReadLine steps before any reply prove that MAIL, RCPT and DATA all went out before
    // the client read anything.
    ScriptedServer server({
        S::Send("220 ready\r\n"),
        S::ReadLine(),
        S::Send("250-here\r\n250-PIPELINING\r\n250 SIZE\r\n"),
        S::ReadLine(),
        S::ReadLine(),
        S::ReadLine(),
        S::Send("250 ok\r\n550 no such user\r\n354 go ahead\r\n"),
        S::ReadBytes(12),  // "x\r\n.\r\nQUIT\r\n"
        S::Send("250 queued\r\n221 bye\r\n"),
    });
    // Yields "x\r\n" once, then an empty view. Being const, the lambda can only reach
    // SendDataAhead as a copy, so each call starts from the first piece.
    const auto body = [given = false]() mutable {
        return std::exchange(given, true) ? std::string_view() : std::string_view("x\r\n");
    };
    {
        VqSmtpClient smtp;
        ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
        ASSERT_EQ(smtp.Ehlo(), 250);
        // The match ignores case but must cover a whole keyword, so "PIPE" is not offered.
        EXPECT_TRUE(smtp.ReplyOffers("pipelining"));
        EXPECT_FALSE(smtp.ReplyOffers("PIPE"));
        EXPECT_TRUE(smtp.SendAhead(R::MailFrom("a@b.example")));
        EXPECT_TRUE(smtp.SendAhead(R::RcptTo("c@d.example")));
        // The embedded CR LF is refused and nothing is queued, so three replies are owed: MAIL,
        // RCPT and DATA.
        EXPECT_FALSE(smtp.SendAhead(R::RcptTo("e@f.example\r\nRSET")));
        EXPECT_EQ(smtp.ErrorCode(), 16385);
        EXPECT_TRUE(smtp.SendAhead(R::Data()));
        EXPECT_FALSE(smtp.SendAhead(R::Rset()));  // DATA ends the group
        EXPECT_EQ(smtp.ErrorCode(), 16386);
        EXPECT_EQ(smtp.OwedReplies(), 3);
        // A read naming a command that is not next fails with 0 and leaves the reply unread; the
        // MAIL read that follows still gets its 250.
        EXPECT_EQ(smtp.ReadReply(R::RcptTo("c@d.example")), 0);  // MAIL's reply comes first
        EXPECT_EQ(smtp.ErrorCode(), 16386);
        EXPECT_EQ(smtp.ReadReply(R::MailFrom("a@b.example")), 250);
        EXPECT_EQ(smtp.ReadReply(R::RcptTo("c@d.example")), 550);
        EXPECT_EQ(Str(smtp.Response()), "550 no such user\r\n");
        // While DATA's reply is owed, neither the message nor QUIT may go out.
        EXPECT_FALSE(smtp.SendDataAhead(body));  // DATA's reply is still owed
        EXPECT_EQ(smtp.Quit(), 0);
        EXPECT_EQ(smtp.ErrorCode(), 16386);
        EXPECT_EQ(smtp.ReadReply(R::Data()), 354);

        // After 354 the message and its terminator go out, and QUIT may follow in the same write;
        // ReadBytes(12) receives "x\r\n.\r\nQUIT\r\n".
        EXPECT_TRUE(smtp.SendDataAhead(body));
        EXPECT_TRUE(smtp.SendAhead(R::Quit()));
        EXPECT_TRUE(smtp.NextReplyIs(R::EndOfData()));
        EXPECT_FALSE(smtp.SendAhead(R::EndOfData()));  // not a command line
        EXPECT_EQ(smtp.ReadReply(R::EndOfData()), 250);
        EXPECT_EQ(smtp.ReadReply(R::Quit()), 221);
        // With no reply owed, the read returns 0 and does not wait.
        EXPECT_EQ(smtp.ReadReply(R::Quit()), 0);  // nothing owed
        // No bytes came beyond the replies that were owed.
        EXPECT_EQ(smtp.UnsolicitedBytes(), 0);
        smtp.Close();
    }
    EXPECT_EQ(server.Transcript(), "EHLO " + HostName() +
                                       "\r\nMAIL FROM:<a@b.example>\r\nRCPT TO:<c@d.example>\r\n"
                                       "DATA\r\nx\r\n.\r\nQUIT\r\n");
}

}  // namespace
