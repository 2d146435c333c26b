// The access token before each session: refresh, rotation, a sign-in that died, and failures
// that are only temporary, against the identity-provider stand-in.
#include <gtest/gtest.h>

#include "engine/oauth/AccessTokenSource.h"
#include "testing/peers/LoopbackPorts.h"
#include "tests/oauth/StandinFixture.h"

namespace {

using Code = OAuthStatus::Code;
using TokenSourcePeer = StandinTest;

TEST_F(TokenSourcePeer, RefreshesUnderFiveMinutesAndKeepsEachRotatedRefreshToken) {
    TokenClient client = Client(OAuthKind::Microsoft);
    SignedIn signedIn;
    ASSERT_TRUE(SignInThroughBrowser(client, signedIn));
    AccessTokenSource source(store, client);
    int tokenRequests = Standin().Count("token");
    std::string token;
    // An hour is left, so the token comes from the store without a request.
    ASSERT_TRUE(Note(source.accessToken(kServer, mailbox, token)));
    EXPECT_EQ(token, Stored().accessToken);  // an hour left: no request
    EXPECT_EQ(Standin().Count("token"), tokenRequests);

    // The clock moves on to five minutes before each token's end: exactly five minutes left is
    // still enough; a second less renews the token, and the provider rotates the refresh token.
    std::int64_t now = Stored().accessExpiry - 300;
    // The injected clock lets the test put "now" anywhere relative to the stored expiry.
    AccessTokenSource later(store, client, [&now] { return now; });
    ASSERT_TRUE(Note(later.accessToken(kServer, mailbox, token)));
    // Exactly 300 s left is still enough, so no request is made.
    EXPECT_EQ(Standin().Count("token"), tokenRequests);
    for (int session = 0; session < 5; ++session) {
        const StoredTokens before = Stored();
        // Moving to 299 s left is one second under the margin, which forces a refresh.
        now = before.accessExpiry - 299;
        ASSERT_TRUE(Note(later.accessToken(kServer, mailbox, token)));
        const StoredTokens after = Stored();
        EXPECT_EQ(Standin().Count("token"), ++tokenRequests);
        EXPECT_NE(token, before.accessToken);
        EXPECT_EQ(token, after.accessToken);
        EXPECT_NE(after.refreshToken, before.refreshToken);
        // Both times come from the injected clock: for example, now = E − 299 gives a new expiry
        // of now + 3600.
        EXPECT_EQ(after.lastRefresh, now);
        EXPECT_EQ(after.accessExpiry, now + 3600);
        // The provider voided the old refresh token.
        TokenSet ignored;
        // Reusing the refresh token that was rotated out is refused as NeedsSignIn. This probe is
        // itself a token request, hence the extra count below.
        EXPECT_EQ(Note(client.refresh(before.refreshToken, ignored)).code(), Code::NeedsSignIn);
        ++tokenRequests;
    }
}

TEST_F(TokenSourcePeer, ARevokedSignInIsMarkedOnceAndAsksNoMore) {
    TokenClient client = Client(OAuthKind::Microsoft);
    SignedIn signedIn;
    // A 60 s lifetime is under the margin, so the first accessToken must refresh and meets the
    // revocation.
    ASSERT_TRUE(Standin().SetAccessLifetime(60));
    ASSERT_TRUE(SignInThroughBrowser(client, signedIn));
    ASSERT_TRUE(Standin().RevokeRefreshTokens(mailbox));
    AccessTokenSource source(store, client);
    const int tokenRequests = Standin().Count("token");
    std::string token;
    OAuthStatus s = Note(source.accessToken(kServer, mailbox, token));
    EXPECT_EQ(s.code(), Code::NeedsSignIn);
    // Only the first report is new; later ones carry alreadyReported, so a caller can log the
    // failure once.
    EXPECT_FALSE(s.alreadyReported());
    EXPECT_NE(s.message().find("(invalid_grant, AADSTS70000)"), std::string::npos) << s.message();
    EXPECT_NE(s.advice().find("sign in again"), std::string::npos) << s.advice();
    EXPECT_TRUE(token.empty());
    const StoredTokens marked = Stored();
    EXPECT_TRUE(marked.needsSignIn);
    // The stored reason is the full status text, and later calls repeat it verbatim.
    EXPECT_EQ(marked.needsSignInReason, s.toString());
    EXPECT_TRUE(marked.accessToken.empty());

    for (int session = 0; session < 3; ++session) {
        s = Note(source.accessToken(kServer, mailbox, token));
        EXPECT_EQ(s.code(), Code::NeedsSignIn);
        EXPECT_TRUE(s.alreadyReported());
        EXPECT_EQ(s.toString(), marked.needsSignInReason);
    }
    // Four calls made one request: once the mailbox is marked, it is not asked about again.
    EXPECT_EQ(Standin().Count("token"), tokenRequests + 1);

    // A new sign-in clears the mark.
    ASSERT_TRUE(Standin().SetAccessLifetime(3600));
    // The new sign-in overwrites the stored record, which clears the mark.
    ASSERT_TRUE(SignInThroughBrowser(client, signedIn));
    EXPECT_FALSE(Stored().needsSignIn);
    ASSERT_TRUE(Note(source.accessToken(kServer, mailbox, token)));
    EXPECT_FALSE(token.empty());
}

TEST_F(TokenSourcePeer, AMailboxNeverSignedInIsReportedOnceWithoutARequest) {
    AccessTokenSource source(store, Client(OAuthKind::Google));
    const int tokenRequests = Standin().Count("token");
    std::string token;
    OAuthStatus s = Note(source.accessToken(kServer, mailbox, token));
    EXPECT_EQ(s.code(), Code::NeedsSignIn);
    EXPECT_FALSE(s.alreadyReported());
    // With no stored record there is nothing to refresh, so no request is sent.
    EXPECT_EQ(s.message(), "The mailbox " + mailbox + " is not signed in");
    s = Note(source.accessToken(kServer, mailbox, token));
    EXPECT_TRUE(s.alreadyReported());
    EXPECT_EQ(Standin().Count("token"), tokenRequests);
}

TEST_F(TokenSourcePeer, TemporaryFailuresLeaveTheSignInStanding) {
    TokenClient client = Client(OAuthKind::Microsoft);
    AccessTokenSource source(store, client);
    struct Case {
        const char* name;
        std::function<bool()> fail;
        const char* message;
    };
    // Each case is a failure the source must treat as temporary, not as a refusal of the sign-in.
    const Case cases[] = {
        {"500", [] { return Standin().FailNextWithStatus(500); }, "answered HTTP 500"},
        {"429", [] { return Standin().FailNextWithStatus(429, "too_many"); }, "answered HTTP 429"},
        {"malformed", [] { return Standin().FailNextWithMalformedJson(); }, "(not JSON)"},
        {"400 without error", [] { return Standin().FailNextWithStatus(400, ""); },
         "(HTTP 400 without an error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 30 s left: too little to use when the refresh fails.
        ASSERT_TRUE(Standin().SetAccessLifetime(30));
        SignedIn signedIn;
        ASSERT_TRUE(SignInThroughBrowser(client, signedIn));
        const StoredTokens before = Stored();
        ASSERT_TRUE(c.fail());
        std::string token;
        OAuthStatus s = Note(source.accessToken(kServer, mailbox, token));
        EXPECT_EQ(s.code(), Code::Temporary);
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
        // The message names the token URL that failed.
        EXPECT_NE(s.message().find(Standin().BaseUrl() + "/token"), std::string::npos);
        EXPECT_EQ(Stored().refreshToken, before.refreshToken);
        EXPECT_FALSE(Stored().needsSignIn);
        // The injected failure applies to the next request only, so a retry succeeds and shows the
        // sign-in still stands.
        ASSERT_TRUE(Note(source.accessToken(kServer, mailbox, token)));
    }

    // With more than a minute left, a failed refresh still gives the stored token.
    ASSERT_TRUE(Standin().SetAccessLifetime(200));
    SignedIn signedIn;
    ASSERT_TRUE(SignInThroughBrowser(client, signedIn));
    // 200 s left is under the 300 s margin, so a refresh is tried and fails. That is more than a
    // minute, so the stored token is returned.
    ASSERT_TRUE(Standin().FailNextWithStatus(503));
    std::string token;
    ASSERT_TRUE(Note(source.accessToken(kServer, mailbox, token)));
    EXPECT_EQ(token, Stored().accessToken);
}

TEST_F(TokenSourcePeer, AnUnreachableProviderOrAnUnreadableFileIsNoSignInFault) {
    OAuthClientSettings settings = Settings(OAuthKind::Microsoft);
    // Uses a loopback port from PickFreeLoopbackPort that nothing in this test listens on, so
    // connecting fails.
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(PickFreeLoopbackPort()) + "/token";
    settings.tokenUrl = closed;
    OAuthProvider provider;
    ASSERT_TRUE(resolveProvider(settings, provider));
    TokenClient client(provider);
    // The record has a refresh token but no access token, so the source must go to the token URL.
    StoredTokens expired;
    expired.refreshToken = "rt-offline-3c9d";
    ASSERT_TRUE(store.save(kServer, mailbox, expired));
    AccessTokenSource source(store, client);
    std::string token;
    OAuthStatus s = Note(source.accessToken(kServer, mailbox, token));
    EXPECT_EQ(s.code(), Code::Temporary);
    EXPECT_NE(s.message().find("Cannot reach the identity provider at " + closed + ": "),
              std::string::npos)
        << s.message();
    // An unreachable provider gives Temporary and leaves the record unmarked.
    EXPECT_FALSE(Stored().needsSignIn);

    const int tokenRequests = Standin().Count("token");
    const std::string path = work.folder().oauthTokenFile(kServer, mailbox);
    // Truncated JSON makes load fail with File: no request is sent and the bytes are left as they
    // were.
    writeBytes(path, "{\"refresh_token\": ");
    AccessTokenSource standin(store, Client(OAuthKind::Microsoft));
    s = Note(standin.accessToken(kServer, mailbox, token));
    EXPECT_EQ(s.code(), Code::File);
    EXPECT_NE(s.message().find(path), std::string::npos);
    EXPECT_EQ(Standin().Count("token"), tokenRequests);
    EXPECT_EQ(readBytes(path), "{\"refresh_token\": ");
    // The stand-in never saw this refresh token, so the check at the end cannot look for it.
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("rt-offline-3c9d"), std::string::npos);
}

}  // namespace
