// VqPopClient against a real Dovecot: a whole session over plain POP3, STLS and POP3S, certificate
// verification, and what Dovecot answers to LAST.
#include "protocol/VqPopClient.h"
#include "testing/peers/LoopbackPorts.h"
#include "testing/peers/PeerProcess.h"
#include "tests/peers/PeerEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies the client's response by its length, so embedded or missing NULs do not cut it short.
std::string Str(const VqString& s) {
    return std::string(s.data(), s.length());
}

// POP3 sends CRLF line ends, so expected texts written with LF are converted: "a\nb\n" (4 bytes)
// becomes "a\r\nb\r\n" (6 bytes), and STAT and LIST sizes are computed from the converted text.
std::string WithCrLf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The body holds a line of only "." and lines that begin with dots. The server must dot-stuff them
// and the client must unstuff them, so RETR gives back exactly this text.
const std::string kFirst =
    "From: Alice <alice@example.org>\nTo: bob@example.org\nSubject: one\n\n"
    "Hello.\n.\n..two dots\n.leading dot\nend\n";
const std::string kSecond = "From: carol@example.org\nSubject: two\n\nSecond body\n";

// kPlain uses the plain port, kStls uses the plain port and then upgrades with STLS, and kPop3s
// opens the implicit-TLS port with "SSL".
enum class Transport { kPlain, kStls, kPop3s };

struct Session {
    const char* name;
    Transport transport;
};

// Each Session parameter runs the same session. The user name differs per transport, so the three
// mailboxes never mix.
class DovecotSession : public testing::TestWithParam<Session> {
protected:
    // Logs in as a fresh user whose mailbox holds kFirst and kSecond.
    int OpenAndLogin(VqPopClient& pop, const std::string& user) {
        PeerServers& p = Peers();
        // The password is the user name plus "pw". The mailbox is cleared before the two
        // placements so that it holds exactly kFirst and kSecond.
        EXPECT_TRUE(p.dovecot.AddUser(user, user + "pw"));
        p.dovecot.ClearMailbox(user);
        EXPECT_TRUE(p.dovecot.PlaceMessage(user, kFirst));
        EXPECT_TRUE(p.dovecot.PlaceMessage(user, kSecond));
        VqTlsOptions tls;
        // Trusting the test CA lets the Dovecot certificate verify on both TLS transports.
        tls.caFile = p.authority.CaCertificate();
        pop.setTlsOptions(tls);
        const Transport t = GetParam().transport;
        const uint16_t port = t == Transport::kPop3s ? p.dovecot.Pop3sPort() : p.dovecot.Pop3Port();
        // Open returns the first character of the greeting ('+' for +OK). This helper returns 0
        // for any failed step before PASS, and the caller's ASSERT against '+' then fails.
        if (pop.Open("localhost", port, t == Transport::kPop3s ? "SSL" : nullptr) != '+') return 0;
        // Stls returns 0 when the upgrade succeeded, unlike the other commands, which return '+'
        // or '-'.
        if (t == Transport::kStls && pop.Stls() != 0) return 0;
        if (pop.User(user) != '+') return 0;
        return pop.Pass(user + "pw");
    }
};

TEST_P(DovecotSession, LoginStatListUidlTopRetrDeleQuit) {
    // For example "splain", "sstls" or "spop3s".
    const std::string user = std::string("s") + GetParam().name;
    {
        VqPopClient pop;
        ASSERT_EQ(OpenAndLogin(pop, user), '+')
            << Str(pop.SingleLineResponse()) << " " << pop.sslFailureReason();
        // TLS must be active after both STLS and POP3S, and only plain stays unencrypted.
        EXPECT_EQ(pop.IsSslActive(), GetParam().transport != Transport::kPlain);

        const size_t firstSize = WithCrLf(kFirst).size();
        const size_t secondSize = WithCrLf(kSecond).size();
        EXPECT_EQ(pop.Stat(), '+');
        // STAT answers "+OK <count> <octets>", and the octets are the CRLF sizes of both messages
        // added together.
        EXPECT_EQ(Str(pop.SingleLineResponse()),
                  "+OK 2 " + std::to_string(firstSize + secondSize) + "\r\n");

        EXPECT_EQ(pop.List(), '+');
        // The multi-line response holds only the listing lines, without the status line or the
        // final "." line.
        EXPECT_EQ(Str(pop.MultiLineResponse()), "1 " + std::to_string(firstSize) + "\r\n2 " +
                                                    std::to_string(secondSize) + "\r\n");
        EXPECT_EQ(pop.List(2), '+');
        EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK 2 " + std::to_string(secondSize) + "\r\n");

        EXPECT_EQ(pop.Uidl(), '+');
        const std::string uidls = Str(pop.MultiLineResponse());
        // The UIDs are chosen by Dovecot, so only the layout is checked: the listing starts with
        // "1 " and has a line starting with "2 ".
        EXPECT_EQ(uidls.rfind("1 ", 0), 0u) << uidls;
        EXPECT_NE(uidls.find("\r\n2 "), std::string::npos) << uidls;
        EXPECT_EQ(pop.Uidl(1), '+');
        // UIDL 1 must repeat the first listing line, up to and including its LF, after "+OK ".
        EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK " + uidls.substr(0, uidls.find('\n') + 1));

        EXPECT_EQ(pop.Top(1, 1), '+');
        // The header runs through the blank line, so TOP 1 1 must return it plus the first body
        // line "Hello.".
        const std::string header = WithCrLf(kFirst.substr(0, kFirst.find("\n\n") + 2));
        EXPECT_EQ(Str(pop.MultiLineResponse()), header + "Hello.\r\n");

        EXPECT_EQ(pop.Retr(1), '+');
        EXPECT_EQ(Str(pop.MultiLineResponse()), WithCrLf(kFirst));
        EXPECT_EQ(pop.Retr(2), '+');
        EXPECT_EQ(Str(pop.MultiLineResponse()), WithCrLf(kSecond));
        // There are only two messages, so RETR 3 gets -ERR, reported as '-'.
        EXPECT_EQ(pop.Retr(3), '-');

        EXPECT_EQ(pop.Dele(1), '+');
        // NOOP after DELE checks that the session still answers. The deletion only becomes final
        // at QUIT.
        EXPECT_EQ(pop.Noop(), '+');
        EXPECT_EQ(pop.Quit(), '+');
        EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK Logging out, messages deleted.\r\n");
        EXPECT_EQ(pop.Close(), 0);
    }
    // The client has been destroyed at this point, and message 1 deleted at QUIT leaves one
    // message behind.
    EXPECT_EQ(Peers().dovecot.MessageCount(user), 1);
}

// The name generator gives test names such as LoginStatListUidlTopRetrDeleQuit/plain.
INSTANTIATE_TEST_SUITE_P(Transports, DovecotSession,
                         testing::Values(Session{"plain", Transport::kPlain},
                                         Session{"stls", Transport::kStls},
                                         Session{"pop3s", Transport::kPop3s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DovecotPop, LargeMessageArrivesWhole) {
    PeerServers& p = Peers();
    ASSERT_TRUE(p.dovecot.AddUser("large", "largepw"));
    p.dovecot.ClearMailbox("large");
    std::string body = "Subject: large\r\n\r\n";
    // The loop appends lines until the body reaches 5 MiB. Every seventh line starts with "." and
    // carries i % 300 'x's: i=0 gives ".0\r\n" and i=1 gives "1x\r\n".
    for (int i = 0; body.size() < 5 * 1024 * 1024; ++i) {
        body += (i % 7 == 0 ? "." : "") + std::to_string(i) + std::string(i % 300, 'x') + "\r\n";
    }
    body += std::string(20000, 'L') + "\r\n";  // a line longer than the receive buffer
    ASSERT_TRUE(p.dovecot.PlaceMessage("large", body));
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", p.dovecot.Pop3Port(), nullptr), '+');
    ASSERT_EQ(pop.User("large"), '+');
    ASSERT_EQ(pop.Pass("largepw"), '+');
    ASSERT_EQ(pop.Retr(1), '+');
    // EXPECT_TRUE on == is used so that a mismatch does not print five megabytes.
    EXPECT_TRUE(Str(pop.MultiLineResponse()) == body);
    EXPECT_EQ(pop.Quit(), '+');
}

TEST(DovecotPop, WrongPasswordAndLastAreRefused) {
    PeerServers& p = Peers();
    ASSERT_TRUE(p.dovecot.AddUser("refusals", "rightpw"));
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", p.dovecot.Pop3Port(), nullptr), '+');
    // This is the exact greeting of the Dovecot build the tests run against.
    EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK Dovecot (Debian) ready.\r\n");
    EXPECT_EQ(pop.User("refusals"), '+');
    // A failed PASS leaves the session in authorization state, so USER and PASS are retried on the
    // same connection.
    EXPECT_EQ(pop.Pass("wrongpw"), '-');
    EXPECT_EQ(Str(pop.SingleLineResponse()), "-ERR [AUTH] Authentication failed.\r\n");
    EXPECT_EQ(pop.User("refusals"), '+');
    EXPECT_EQ(pop.Pass("rightpw"), '+');
    // Dovecot does not know LAST unless configured to; the download must live with that.
    EXPECT_EQ(pop.Last(), '-');
    EXPECT_EQ(Str(pop.SingleLineResponse()), "-ERR Unknown command: LAST\r\n");
    EXPECT_EQ(pop.Quit(), '+');
}

// useOtherCa trusts the second CA instead of the test CA, and systemStore leaves caFile unset.
// reason is the expected sslFailureReason when succeeds is false.
struct VerifyCase {
    const char* name;
    bool useOtherCa;
    bool systemStore;
    const char* verifyName;
    bool verify;
    bool succeeds;
    const char* reason;
};

TEST(DovecotTls, CertificateIsVerifiedAgainstTheTrustedCaAndTheName) {
    const VerifyCase cases[] = {
        {"trusted CA, name", false, false, "", true, true, ""},
        {"trusted CA, address", false, false, "127.0.0.1", true, true, ""},
        {"wrong name", false, false, "mail.example.org", true, false, "hostname mismatch"},
        {"untrusted CA", true, false, "", true, false, "unable to get local issuer certificate"},
        {"system store", false, true, "", true, false, "unable to get local issuer certificate"},
        {"not verified", true, false, "mail.example.org", false, true, ""},
        // Only a client that sends the name by SNI gets the certificate that carries it.
        {"name sent by SNI", false, false, kSniHostName, true, true, ""},
    };
    PeerServers& p = Peers();
    for (const VerifyCase& c : cases) {
        // Every case runs once over POP3S and once over STLS, and both paths must reach the same
        // verdict and reason.
        for (bool implicit : {true, false}) {
            VqPopClient pop;
            VqTlsOptions tls;
            tls.verifyPeer = c.verify;
            if (!c.systemStore) {
                tls.caFile =
                    c.useOtherCa ? p.authority.OtherCaCertificate() : p.authority.CaCertificate();
            }
            tls.verifyHostName = c.verifyName;
            pop.setTlsOptions(tls);
            int result;
            if (implicit) {
                result = pop.Open("localhost", p.dovecot.Pop3sPort(), "SSL");
            } else {
                ASSERT_EQ(pop.Open("localhost", p.dovecot.Pop3Port(), nullptr), '+');
                // The Stls result is mapped to '+' or 0, so both paths compare the same way.
                result = pop.Stls() == 0 ? '+' : 0;
            }
            const std::string what = std::string(c.name) + (implicit ? " (POP3S)" : " (STLS)");
            if (c.succeeds) {
                EXPECT_EQ(result, '+') << what << ": " << pop.sslFailureReason();
                // A handshake that succeeds must leave a usable session, so USER must be answered
                // over TLS.
                EXPECT_EQ(pop.User("anyone"), '+') << what;
            } else {
                EXPECT_EQ(result, 0) << what;
                // Every refused handshake gives failure code 2 and "Unable to connect SSL", on
                // either path.
                EXPECT_EQ(pop.FailureCode(), 2) << what;
                EXPECT_STREQ(pop.FailureText(), "Unable to connect SSL") << what;
                EXPECT_EQ(pop.sslFailureReason(), c.reason) << what;
                EXPECT_FALSE(pop.IsSslActive());
            }
        }
    }
}

TEST(OldTls, AServerThatSpeaksOnlyTls10FailsWithTheHandshakesOwnReason) {
    // Unverified (the mailbox's /novalidate-cert), the certificate's chain decides nothing, so its
    // verdict (the system store does not know the test CA) must not stand in for the reason.
    PeerServers& p = Peers();
    // openssl s_server accepts only TLS 1.0, with SECLEVEL=0 so it can still offer it, on a free
    // loopback port. It uses the test server certificate and logs under the tls10 name.
    const uint16_t port = PickFreeLoopbackPort();
    PeerProcess server;
    ASSERT_TRUE(
        server.Start({"/usr/bin/openssl", "s_server", "-tls1", "-cipher", "DEFAULT:@SECLEVEL=0",
                      "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                      p.authority.ServerCertificate(), "-key", p.authority.ServerKey(), "-quiet"},
                     p.folder.Sub("tls10") + ".log"));
    // Waits until the port accepts connections, giving up after 10000.
    ASSERT_TRUE(WaitForLoopbackPort(port, 10000));
    VqPopClient pop;
    VqTlsOptions tls;
    tls.verifyPeer = false;
    pop.setTlsOptions(tls);
    // The client's handshake with this server must fail, even though verification is off.
    EXPECT_EQ(pop.Open("127.0.0.1", port, "SSL"), 0);
    EXPECT_EQ(pop.FailureCode(), 2);
    EXPECT_FALSE(pop.sslFailureReason().empty());
    // The reason must come from the handshake, so it must not mention a certificate.
    EXPECT_EQ(pop.sslFailureReason().find("certificate"), std::string::npos)
        << pop.sslFailureReason();
}

}  // namespace
