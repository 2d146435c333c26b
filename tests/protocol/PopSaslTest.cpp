// Login with an OAuth2 access token (XOAUTH2, OAUTHBEARER) against a scripted server: the exact
// lines on the wire, the two-step exchange Microsoft's servers require, an error continuation
// answered with an empty line, refused values; and the capability list that offers them.
#include "protocol/VqBase64.h"
#include "protocol/VqPopCapabilities.h"
#include "protocol/VqPopClient.h"
#include "testing/doubles/ScriptedServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using S = ScriptedServer;
using Mechanism = VqPopClient::BearerMechanism;

// Longer than a command line may be: real tokens run to several KB.
const std::string kToken = "eyJ0" + std::string(6000, 'x') + ".sig";

TEST(PopSasl, TheCredentialsGoOnALineOfTheirOwnAfterTheContinuation) {
    struct Case {
        Mechanism mechanism;
        const char* verb;
        std::string credentials;
    };
    // XOAUTH2 sends user=, then auth=Bearer and the token, each field ended by 0x01, with one more
    // 0x01 at the end. OAUTHBEARER starts with "n,a=" and writes ',' in the name as =2C and '=' as
    // =3D.
    const Case cases[] = {
        {Mechanism::kXoauth2, "XOAUTH2",
         "user=ann@example.com\x01"
         "auth=Bearer " +
             kToken + "\x01\x01"},
        {Mechanism::kOauthBearer, "OAUTHBEARER",
         "n,a=ann@example.com=2Cx=3D,\x01"
         "auth=Bearer " +
             kToken + "\x01\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        // The server answers AUTH with a bare "+ " continuation and then reads the credentials
        // line.
        ScriptedServer server({S::Send("+OK ready\r\n"), S::ReadLine(), S::Send("+ \r\n"),
                               S::ReadLine(), S::Send("+OK Logged in.\r\n")});
        {
            VqPopClient pop;
            ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
            // The comma and equals sign in the name exercise the escaping that OAUTHBEARER
            // applies.
            const std::string user =
                c.mechanism == Mechanism::kXoauth2 ? "ann@example.com" : "ann@example.com,x=";
            EXPECT_EQ(pop.AuthBearer(c.mechanism, user, kToken), '+');
            EXPECT_EQ(pop.LastCommand(), VqPopClient::kAuth);
            EXPECT_EQ(pop.SaslErrorText(), "");
        }
        // Only the verb goes on the AUTH line. The base64 of the credentials, about 8 KB with this
        // token, follows on a line of its own.
        EXPECT_EQ(server.Transcript(), std::string("AUTH ") + c.verb + "\r\n" +
                                           VqBase64::encode(c.credentials) + "\r\n");
    }
}

TEST(PopSasl, ARefusedTokenIsAnsweredWithAnEmptyLineAndItsReasonKept) {
    const std::string reason = R"({"status":"401","schemes":"bearer","scope":"mail"})";
    // The second continuation carries a base64 error reason. The client answers it with an empty
    // line and then reads the final -ERR.
    ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(), S::Send("+ \r\n"), S::ReadLine(),
                           S::Send("+ " + VqBase64::encode(reason) + "\r\n"), S::ReadLine(),
                           S::Send("-ERR [AUTH] Authentication failed.\r\n"), S::ReadLine(),
                           S::Send("-ERR [AUTH] unknown mechanism\r\n")});
    {
        VqPopClient pop;
        ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
        EXPECT_EQ(pop.AuthBearer(Mechanism::kXoauth2, "ann", "expired"), '-');
        // SaslErrorText keeps the decoded reason after the attempt fails.
        EXPECT_EQ(pop.SaslErrorText(), reason);
        EXPECT_EQ(std::string(pop.SingleLineResponse().data(), pop.SingleLineResponse().length()),
                  "-ERR [AUTH] Authentication failed.\r\n");
        // Refused at once: no credentials follow.
        EXPECT_EQ(pop.AuthBearer(Mechanism::kOauthBearer, "ann", "t"), '-');
        // A mechanism refused outright brings no reason, and the earlier reason is cleared.
        EXPECT_EQ(pop.SaslErrorText(), "");
    }
    const std::string transcript = server.Transcript();
    // The first CR LF ends the credentials line; the second is the empty reply to the error
    // continuation.
    EXPECT_TRUE(transcript.ends_with("\r\n\r\nAUTH OAUTHBEARER\r\n")) << transcript;
}

TEST(PopSasl, ANameOrTokenThatCouldAddFieldsOrLinesIsRefused) {
    ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(), S::Send("+OK\r\n")});
    {
        VqPopClient pop;
        ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
        // A line break, a 0x01 field separator in the name or token, or a NUL is refused before
        // anything is sent.
        const std::pair<std::string_view, std::string_view> bad[] = {
            {"ann", "t\r\nDELE 1"},
            {"ann\x01"
             "auth=Bearer x",
             "t"},
            {"ann", "t\x01"},
            {std::string_view("a\0b", 3), "t"}};
        for (auto [user, token] : bad) {
            EXPECT_EQ(pop.AuthBearer(Mechanism::kXoauth2, user, token), 0);
            EXPECT_EQ(pop.ErrorCode(), 16385);
        }
        // The connection is untouched: NOOP is the only line the server sees.
        EXPECT_EQ(pop.Noop(), '+');
    }
    EXPECT_EQ(server.Transcript(), "NOOP\r\n");
}

TEST(PopSasl, TheCapabilityListNamesTheMechanisms) {
    ScriptedServer server(
        {S::Send("+OK\r\n"), S::ReadLine(),
         S::Send("+OK\r\nTOP\r\nUIDL\r\nsasl PLAIN xoauth2 OAUTHBEARER\r\nPIPELINING\r\n.\r\n")});
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    ASSERT_EQ(pop.Capa(), '+');
    const VqPopCapabilities capabilities = VqPopCapabilities::parse(
        std::string_view(pop.MultiLineResponse().data(), pop.MultiLineResponse().length()));
    // Mechanism names and keywords match in any case, so the lower-case "sasl" and "xoauth2" are
    // found.
    EXPECT_TRUE(capabilities.offersSasl("XOAUTH2"));
    EXPECT_TRUE(capabilities.offersSasl("oauthbearer"));
    EXPECT_FALSE(capabilities.offersSasl("LOGIN"));
    EXPECT_TRUE(capabilities.has("pipelining"));
    EXPECT_FALSE(capabilities.has("STLS"));
    // An empty listing offers nothing.
    EXPECT_FALSE(VqPopCapabilities::parse("").offersSasl("PLAIN"));
}

TEST(PopSasl, Base64DecodesWhatItEncodesAndRefusesOtherText) {
    for (std::string_view bytes : {"", "a", "ab", "abc", "abcd", "\x01\xff\x00z"}) {
        EXPECT_EQ(VqBase64::decode(VqBase64::encode(bytes)), std::string(bytes));
    }
    // Decoding accepts input that lacks its padding, but refuses a character outside the alphabet
    // and a lone character.
    EXPECT_EQ(VqBase64::decode("YWI"), "ab");  // without its padding
    EXPECT_EQ(VqBase64::decode("YW*="), std::nullopt);
    EXPECT_EQ(VqBase64::decode("Y"), std::nullopt);
}

}  // namespace
