#include "tests/oauth/StandinFixture.h"

#include <future>

#include "testing/peers/PeerFolder.h"

namespace {

struct Running {
    PeerFolder folder;
    OAuthProviderStandin standin;
    Running() {
        // The folder member is built first, so its path exists before Start. If Start fails, Keep
        // preserves the folder so it can be looked at.
        if (!standin.Start(folder.Path())) folder.Keep();
    }
};

}  // namespace

OAuthProviderStandin& Standin() {
    // A function-local static is built on the first call, once even across threads, and destroyed
    // when the program exits.
    static Running running;
    return running.standin;
}

void StandinTest::SetUp() {
    ASSERT_NE(Standin().Port(), 0) << Standin().Error();
    mailbox =
        std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "@example.org";
    ASSERT_TRUE(Standin().SetUser(mailbox));
    ASSERT_TRUE(Standin().SetAccessLifetime(3600));
}

void StandinTest::TearDown() {
    const std::vector<std::string> secrets = Standin().Secrets();
    // With no secrets to look for, the check below would prove nothing.
    ASSERT_FALSE(secrets.empty());
    for (const std::string& text : texts) {
        for (const std::string& secret : secrets) {
            EXPECT_EQ(text.find(secret), std::string::npos) << "a secret in: " << text;
        }
    }
}

OAuthClientSettings StandinTest::Settings(OAuthKind kind) const {
    const std::string base = Standin().BaseUrl();
    OAuthClientSettings s;
    s.kind = kind;
    s.clientId = "gateway-client";
    s.tenant = "contoso.example";
    if (kind == OAuthKind::MicrosoftAppOnly) s.clientSecret = kClientSecret;
    // A field is only set for the kinds that use it, so each kind resolves without its unused
    // endpoints.
    if (kind != OAuthKind::MicrosoftAppOnly) s.authorizeUrl = base + "/authorize";
    s.tokenUrl = base + "/token";
    if (kind != OAuthKind::Google) s.deviceUrl = base + "/devicecode";
    if (kind == OAuthKind::Custom) s.scope = "pop";
    return s;
}

TokenClient StandinTest::Client(OAuthKind kind) const {
    OAuthProvider provider;
    OAuthStatus s = resolveProvider(Settings(kind), provider);
    EXPECT_TRUE(s) << s.toString();
    return TokenClient(provider, HttpClient({std::chrono::seconds(5), std::chrono::seconds(20)}));
}

const OAuthStatus& StandinTest::Note(const OAuthStatus& status) {
    texts.push_back(status.message());
    texts.push_back(status.advice());
    return status;
}

OAuthStatus StandinTest::SignInThroughBrowser(const TokenClient& client, SignedIn& signedIn) {
    BrowserSignIn signIn(client, store, kServer, mailbox);
    if (OAuthStatus s = Note(signIn.start()); !s) return s;
    // The browser runs on its own thread, because waitForBrowser blocks on the loopback until the
    // redirect arrives. The thread returns 0 when Authorize gave no redirect, and otherwise the
    // HTTP status of the visit.
    auto browser = std::async(std::launch::async, [url = signIn.authorizationUrl()] {
        const std::string redirect = Standin().Authorize(url);
        return redirect.empty() ? 0L : OAuthProviderStandin::Visit(redirect);
    });
    OAuthStatus s = Note(signIn.waitForBrowser(std::chrono::seconds(20), signedIn));
    // The loopback answers the visit with 200 when the sign-in succeeds and 400 when it fails.
    EXPECT_EQ(browser.get(), s ? 200 : 400);
    return s;
}

StoredTokens StandinTest::Stored() {
    StoredTokens t;
    bool found = false;
    OAuthStatus s = Note(store.load(kServer, mailbox, t, found));
    EXPECT_TRUE(s && found) << s.toString();
    return t;
}
