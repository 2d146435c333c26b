// VqSmtpClient against real receivers: smtp-sink and the recording aiosmtpd server. Bodies arrive
// as the SMTP rules say; authentication and STARTTLS work with real implementations.
#include "protocol/VqSmtpClient.h"
#include "tests/peers/PeerEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the response by its length, as in the POP tests.
std::string Str(const VqString& s) {
    return std::string(s.data(), s.length());
}

// Runs one transaction and returns the final code of DATA's body.
int Deliver(VqSmtpClient& smtp, const std::string& from, const std::vector<std::string>& to,
            const std::string& body) {
    // Returns -1 when EHLO or MAIL FROM is not 250 and -2 when DATA is not 354. Recipient replies
    // are ignored, so a refused recipient does not stop the transaction.
    if (smtp.Ehlo() != 250 || smtp.MailFrom(from) != 250) return -1;
    for (const std::string& rcpt : to) smtp.RcptTo(rcpt);
    if (smtp.Data() != 354) return -2;
    // The result is the reply to the end of the body: 250 when the receiver accepted it.
    return smtp.SendData(body.data(), static_cast<int>(body.size()));
}

std::string FiveMegabytes() {
    std::string body = "Subject: big\r\n\r\n";
    for (int i = 0; body.size() < 5 * 1024 * 1024; ++i) {
        // Every fifth line starts with "..", which the client must stuff again. Lines carry 0 to
        // 899 'b's, so the body crosses many line and buffer lengths.
        body += (i % 5 == 0 ? ".." : "") + std::to_string(i) + std::string(i % 900, 'b') + "\r\n";
    }
    return body;
}

TEST(SmtpSink, TransactionArrivesWithItsEnvelope) {
    PeerServers& p = Peers();
    p.sink.Clear();
    VqSmtpClient smtp;
    ASSERT_EQ(smtp.Open("127.0.0.1", p.sink.Port(), nullptr), 220);
    ASSERT_EQ(smtp.Ehlo(), 250);
    // A "250-" line shows that EHLO's multi-line reply was read whole.
    EXPECT_NE(Str(smtp.Response()).find("250-"), std::string::npos);  // a multi-line reply
    EXPECT_EQ(smtp.MailFrom("ALICE@EXAMPLE.ORG"), 250);
    EXPECT_EQ(smtp.RcptTo("BOB@EXAMPLE.ORG"), 250);
    EXPECT_EQ(smtp.RcptTo("CAROL@EXAMPLE.ORG"), 250);
    EXPECT_EQ(smtp.Data(), 354);
    // The ".dot" line must reach the sink unchanged, so the client's stuffing and the server's
    // unstuffing must cancel out.
    EXPECT_EQ(smtp.SendData(VqString("Subject: hi\r\n\r\n.dot\r\nend\r\n")), 250);
    EXPECT_EQ(smtp.Quit(), 221);
    const std::vector<ReceivedMessage> got = p.sink.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sender, "ALICE@EXAMPLE.ORG");
    EXPECT_EQ(got[0].recipients,
              (std::vector<std::string>{"BOB@EXAMPLE.ORG", "CAROL@EXAMPLE.ORG"}));
    EXPECT_EQ(got[0].data, "Subject: hi\n\n.dot\nend\n");  // smtp-sink stores LF line ends
}

TEST(SmtpRecorder, BodiesArriveByteForByte) {
    struct Case {
        const char* name;
        std::string body;
        std::string stored;
    };
    const std::string big = FiveMegabytes();
    // The boundary text is "ab\r\n" (4 bytes) plus ten lines of 100 'a's and CRLF (102 bytes
    // each). That makes 4 + 10 × 102 = 1024 bytes, so ".b" starts the next piece.
    std::string kPieceBoundary = "ab\r\n";
    for (int i = 0; i < 10; ++i) kPieceBoundary += std::string(100, 'a') + "\r\n";
    // The recorder stores bytes as sent. The second case shows that the client ends a body lacking
    // a final CRLF with one before the closing dot.
    const Case cases[] = {
        {"dot lines", ".\r\n..\r\n.x\r\nmid.dle\r\n", ".\r\n..\r\n.x\r\nmid.dle\r\n"},
        {"no final line end", "Subject: t\r\n\r\nlast", "Subject: t\r\n\r\nlast\r\n"},
        // Lines of 102 bytes after a 4-byte one: a line end closes the first 1024-byte piece.
        {"dot at a piece boundary", kPieceBoundary + ".b\r\n", kPieceBoundary + ".b\r\n"},
        {"five megabytes", big, big},
    };
    PeerServers& p = Peers();
    for (const Case& c : cases) {
        // Clearing before each case leaves exactly this case's message in Messages().
        p.recorder.Clear();
        {
            VqSmtpClient smtp;
            ASSERT_EQ(smtp.Open("127.0.0.1", p.recorder.Port(), nullptr), 220);
            EXPECT_EQ(Deliver(smtp, "a@example.org", {"b@example.org"}, c.body), 250) << c.name;
            EXPECT_EQ(smtp.Quit(), 221);
        }
        const std::vector<ReceivedMessage> got = p.recorder.Messages();
        ASSERT_EQ(got.size(), 1u) << c.name;
        // == inside EXPECT_TRUE keeps the five-megabyte case from printing its bodies, and only
        // the size is reported.
        EXPECT_TRUE(got[0].data == c.stored) << c.name << ": " << got[0].data.size() << " bytes";
    }
}

TEST(SmtpRecorder, OneRefusedRecipientLeavesTheOthers) {
    PeerServers& p = Peers();
    p.recorder.Clear();
    {
        VqSmtpClient smtp;
        ASSERT_EQ(smtp.Open("127.0.0.1", p.recorder.Port(), nullptr), 220);
        ASSERT_EQ(smtp.Ehlo(), 250);
        ASSERT_EQ(smtp.MailFrom("a@example.org"), 250);
        EXPECT_EQ(smtp.RcptTo("b@example.org"), 250);
        // The refused recipient gets 550, and the transaction goes on for the others.
        EXPECT_EQ(smtp.RcptTo(kRefusedRecipient), 550);
        EXPECT_EQ(Str(smtp.Response()), "550 5.1.1 No such user\r\n");
        EXPECT_EQ(smtp.RcptTo("c@example.org"), 250);
        EXPECT_EQ(smtp.Data(), 354);
        EXPECT_EQ(smtp.SendData(VqString("x\r\n")), 250);
        EXPECT_EQ(smtp.Quit(), 221);
    }
    const std::vector<ReceivedMessage> got = p.recorder.Messages();
    ASSERT_EQ(got.size(), 1u);
    // Only the two accepted recipients are recorded.
    EXPECT_EQ(got[0].recipients, (std::vector<std::string>{"b@example.org", "c@example.org"}));
}

TEST(SmtpRecorder, TemporaryRefusalAndDroppedConnectionAtOneRecipient) {
    PeerServers& p = Peers();
    VqSmtpClient smtp;
    ASSERT_EQ(smtp.Open("127.0.0.1", p.recorder.Port(), nullptr), 220);
    ASSERT_EQ(smtp.Ehlo(), 250);
    ASSERT_EQ(smtp.MailFrom("a@example.org"), 250);
    EXPECT_EQ(smtp.RcptTo("b@example.org"), 250);
    EXPECT_EQ(smtp.RcptTo(kTempfailRecipient), 451);
    // The recorder closes the connection at this recipient, and RcptTo then returns 0.
    EXPECT_EQ(smtp.RcptTo(kDropRecipient), 0);
    // After the drop, DATA also returns 0 instead of a reply code.
    EXPECT_EQ(smtp.Data(), 0);
}

// Four passes run: PLAIN and LOGIN, each with the right and a wrong password, and each on a new
// connection without STARTTLS.
TEST(SmtpRecorder, AuthPlainAndLoginLogIn) {
    PeerServers& p = Peers();
    for (bool plain : {true, false}) {
        for (bool right : {true, false}) {
            p.tlsRecorder.Clear();
            VqSmtpClient smtp;
            ASSERT_EQ(smtp.Open("127.0.0.1", p.tlsRecorder.Port(), nullptr), 220);
            ASSERT_EQ(smtp.Ehlo(), 250);
            const std::string password = right ? kSmtpPassword : "wrong";
            const int code =
                plain ? smtp.AuthPlain(kSmtpUser, password) : smtp.AuthLogin(kSmtpUser, password);
            const char* what = plain ? "PLAIN" : "LOGIN";
            if (!right) {
                // A refused login sends no mail, so the pass ends here.
                EXPECT_EQ(code, 535) << what;
                continue;
            }
            EXPECT_EQ(code, 235) << what << ": " << Str(smtp.Response());
            EXPECT_EQ(smtp.MailFrom("a@example.org"), 250);
            EXPECT_EQ(smtp.RcptTo("b@example.org"), 250);
            EXPECT_EQ(smtp.Data(), 354);
            EXPECT_EQ(smtp.SendData(VqString("authenticated\r\n")), 250);
            EXPECT_EQ(smtp.Quit(), 221);
            const std::vector<ReceivedMessage> got = p.tlsRecorder.Messages();
            ASSERT_EQ(got.size(), 1u) << what;
            // The recorder stores the user the transaction was authenticated as.
            EXPECT_EQ(got[0].authenticatedUser, kSmtpUser) << what;
        }
    }
}

TEST(SmtpRecorder, StartTlsVerifiesAndCarriesTheTransaction) {
    PeerServers& p = Peers();
    p.tlsRecorder.Clear();
    {
        VqSmtpClient smtp;
        VqTlsOptions tls;
        tls.caFile = p.authority.CaCertificate();
        smtp.setTlsOptions(tls);
        ASSERT_EQ(smtp.Open("localhost", p.tlsRecorder.Port(), nullptr), 220);
        ASSERT_EQ(smtp.Ehlo(), 250);
        EXPECT_NE(Str(smtp.Response()).find("STARTTLS"), std::string::npos);
        // StartTls returns 0 on success. On failure its reason is printed.
        ASSERT_EQ(smtp.StartTls(), 0) << smtp.sslFailureReason();
        EXPECT_TRUE(smtp.IsSslActive());
        // Deliver starts with EHLO again, which SMTP requires after the TLS upgrade.
        EXPECT_EQ(Deliver(smtp, "a@example.org", {"b@example.org"}, "over tls\r\n"), 250);
        EXPECT_EQ(smtp.Quit(), 221);
    }
    ASSERT_EQ(p.tlsRecorder.Messages().size(), 1u);
    EXPECT_EQ(p.tlsRecorder.Messages()[0].data, "over tls\r\n");

    VqSmtpClient untrusted;
    VqTlsOptions other;
    other.caFile = p.authority.OtherCaCertificate();
    untrusted.setTlsOptions(other);
    ASSERT_EQ(untrusted.Open("localhost", p.tlsRecorder.Port(), nullptr), 220);
    ASSERT_EQ(untrusted.Ehlo(), 250);
    // With only the other CA trusted, StartTls returns -1 with failure code 2 and the issuer
    // reason.
    EXPECT_EQ(untrusted.StartTls(), -1);
    EXPECT_EQ(untrusted.FailureCode(), 2);
    EXPECT_EQ(untrusted.sslFailureReason(), "unable to get local issuer certificate");
}

}  // namespace
