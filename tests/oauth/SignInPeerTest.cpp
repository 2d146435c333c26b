// Each sign-in flow against the identity-provider stand-in, the test playing the person.
#include <gtest/gtest.h>

#include "engine/oauth/AccessTokenSource.h"
#include "engine/oauth/DeviceSignIn.h"
#include "tests/oauth/StandinFixture.h"

namespace {

using Code = OAuthStatus::Code;
using SignInPeer = StandinTest;

TEST_F(SignInPeer, BrowserWithPkceThroughTheLoopbackForEachKind) {
    for (OAuthKind kind : {OAuthKind::Microsoft, OAuthKind::Google, OAuthKind::Custom}) {
        SCOPED_TRACE(providerName(kind));
        const int tokenRequests = Standin().Count("token");
        SignedIn signedIn;
        ASSERT_TRUE(SignInThroughBrowser(Client(kind), signedIn));
        EXPECT_EQ(signedIn.accountName, mailbox);  // from the provider's id_token
        EXPECT_EQ(Standin().Count("token"), tokenRequests + 1);
        EXPECT_EQ(Standin().LastAuthorizeParameter("code_challenge_method"), "S256");
        EXPECT_EQ(Standin().LastAuthorizeParameter("access_type"),
                  kind == OAuthKind::Google ? "offline" : "");
        const StoredTokens t = Stored();
        EXPECT_FALSE(t.accessToken.empty());
        EXPECT_FALSE(t.refreshToken.empty());
        EXPECT_EQ(t.accountName, mailbox);
        EXPECT_FALSE(t.needsSignIn);
        // SetUp sets a 3600 s lifetime, and 60 s of slack covers the time between issue and this
        // check.
        EXPECT_NEAR(static_cast<double>(t.accessExpiry - AccessTokenSource::systemClock()), 3600,
                    60);
    }
}

TEST_F(SignInPeer, HeadlessPasteOfWhereTheBrowserEnded) {
    TokenClient client = Client(OAuthKind::Microsoft);
    BrowserSignIn signIn(client, store, kServer, mailbox);
    ASSERT_TRUE(Note(signIn.start()));
    // The browser ran elsewhere: the redirect never reached this machine, its address is pasted.
    const std::string redirect = Standin().Authorize(signIn.authorizationUrl());
    ASSERT_FALSE(redirect.empty());
    const int tokenRequests = Standin().Count("token");
    SignedIn signedIn;
    // Cutting from "code=" to "state=" drops the code but keeps the state, which assumes code
    // comes before state in the redirect. The forged copy replaces the first two characters of the
    // state value with "zz".
    const std::string withoutCode =
        redirect.substr(0, redirect.find("code=")) + redirect.substr(redirect.find("state="));
    std::string forged = redirect;
    forged.replace(forged.find("state=") + 6, 2, "zz");
    OAuthStatus s = Note(signIn.completeWithPasted(withoutCode, signedIn));
    EXPECT_EQ(s.code(), Code::Invalid);
    EXPECT_NE(s.message().find("has no code"), std::string::npos) << s.message();
    s = Note(signIn.completeWithPasted(forged, signedIn));
    EXPECT_EQ(s.code(), Code::Invalid);
    EXPECT_NE(s.message().find("state differs"), std::string::npos) << s.message();
    // Neither rejected paste may reach the token endpoint.
    EXPECT_EQ(Standin().Count("token"), tokenRequests);

    // A trailing newline, as a paste often has, is tolerated.
    s = Note(signIn.completeWithPasted(redirect + "\n", signedIn));
    ASSERT_TRUE(s) << s.toString();
    EXPECT_EQ(signedIn.accountName, mailbox);
    EXPECT_FALSE(Stored().refreshToken.empty());
}

TEST_F(SignInPeer, DeviceCodeAtTheProvidersPace) {
    TokenClient client = Client(OAuthKind::Microsoft);
    DeviceSignIn signIn(client, store, kServer, mailbox);
    ASSERT_TRUE(Note(signIn.start()));
    EXPECT_EQ(signIn.device().verificationUri, Standin().BaseUrl() + "/device");
    EXPECT_NE(signIn.instructions().find(signIn.device().userCode), std::string::npos);
    // The instructions show the user code but never the device code, which is only for polling.
    EXPECT_EQ(signIn.instructions().find(signIn.device().deviceCode), std::string::npos);
    // Adding the instructions to texts lets TearDown's secret check cover them too.
    texts.push_back(signIn.instructions());

    // First poll: slow down; second: still pending; the person enters the code before the third.
    ASSERT_TRUE(Standin().FailNextWithStatus(400, "slow_down"));
    std::vector<std::int64_t> waits;
    SignedIn signedIn;
    // The callback receives each wait in seconds before a poll, and returning false cancels. Here
    // 1 s comes before the first poll, then slow_down raises the interval by 5 to 6, and it stays
    // there while the poll is pending.
    OAuthStatus s = Note(signIn.wait(signedIn, [&](std::int64_t seconds) {
        waits.push_back(seconds);
        // Approving during the third wait makes the third poll succeed, so the callback is never
        // asked a fourth time.
        if (waits.size() == 3) {
            EXPECT_TRUE(Standin().ApproveDevice(signIn.device().userCode));
        }
        return waits.size() <= 3;
    }));
    ASSERT_TRUE(s) << s.toString();
    EXPECT_EQ(waits, (std::vector<std::int64_t>{1, 6, 6}));
    EXPECT_EQ(signedIn.accountName, mailbox);
    EXPECT_FALSE(Stored().refreshToken.empty());

    // A code not entered in time, and a person who gives up.
    ASSERT_TRUE(Note(signIn.start()));
    ASSERT_TRUE(Standin().FailNextWithStatus(400, "expired_token"));
    s = Note(signIn.wait(signedIn, [](std::int64_t) { return true; }));
    EXPECT_EQ(s.code(), Code::NeedsSignIn);
    EXPECT_NE(s.toString().find("expired_token"), std::string::npos) << s.toString();
    // A callback that refuses at once cancels the sign-in before any poll.
    s = Note(signIn.wait(signedIn, [](std::int64_t) { return false; }));
    EXPECT_NE(s.message().find("cancelled"), std::string::npos);

    DeviceSignIn google(Client(OAuthKind::Google), store, kServer, mailbox);
    s = Note(google.start());
    EXPECT_EQ(s.code(), Code::Invalid);
    EXPECT_NE(s.message().find("no device-code sign-in"), std::string::npos);
}

TEST_F(SignInPeer, AppOnlyMailboxWithClientCredentials) {
    TokenClient client = Client(OAuthKind::MicrosoftAppOnly);
    // A 120 s lifetime is below the refresh margin, so the stored token is not reused.
    ASSERT_TRUE(Standin().SetAccessLifetime(120));
    SignedIn signedIn;
    ASSERT_TRUE(Note(signInAppOnly(client, store, kServer, mailbox, signedIn)));
    EXPECT_EQ(signedIn.accountName, mailbox);
    const StoredTokens first = Stored();
    // Client credentials yield no refresh token; each new access token is asked for with the
    // secret.
    EXPECT_TRUE(first.refreshToken.empty());

    // Two minutes is under the refresh margin: each session asks for a new token.
    AccessTokenSource source(store, client);
    const int tokenRequests = Standin().Count("token");
    std::string token;
    ASSERT_TRUE(Note(source.accessToken(kServer, mailbox, token)));
    EXPECT_NE(token, first.accessToken);
    EXPECT_EQ(token, Stored().accessToken);
    EXPECT_EQ(Standin().Count("token"), tokenRequests + 1);
}

// What Dovecot's oauth2 passdb asks (RFC 7662): a live token names its user, an expired one is
// inactive (Dovecot trusts "active" alone), and so is one the stand-in never issued.
TEST_F(SignInPeer, IntrospectionForDovecot) {
    // Posts the token as a form to /introspect and returns the raw JSON body, which must come with
    // status 200.
    auto introspect = [](const std::string& token) {
        HttpReply reply;
        EXPECT_TRUE(
            HttpClient().postForm(Standin().BaseUrl() + "/introspect", {{"token", token}}, reply));
        EXPECT_EQ(reply.status, 200);
        return reply.body;
    };
    SignedIn signedIn;
    ASSERT_TRUE(SignInThroughBrowser(Client(OAuthKind::Microsoft), signedIn));
    const std::string live = Stored().accessToken;
    EXPECT_EQ(introspect(live), "{\"active\": true, \"username\": \"" + mailbox + "\"}");
    // With lifetime 0, the next token issued has already expired.
    ASSERT_TRUE(Standin().SetAccessLifetime(0));
    ASSERT_TRUE(SignInThroughBrowser(Client(OAuthKind::Microsoft), signedIn));
    EXPECT_EQ(introspect(Stored().accessToken), "{\"active\": false}");
    EXPECT_EQ(introspect("at-never-issued"), "{\"active\": false}");
    // The first token is still active after later sign-ins, so a new sign-in does not void older
    // access tokens.
    EXPECT_EQ(introspect(live), "{\"active\": true, \"username\": \"" + mailbox + "\"}");
}

}  // namespace
