// Mailboxes that sign in with OAuth2, end to end with the real programs: Dovecot checks XOAUTH2 and
// OAUTHBEARER tokens by introspection at the identity-provider stand-in, `velquorin-config oauth
// login` signs a mailbox in while the test plays the browser, and `velquorind --once` downloads it
// beside a mailbox with a password. Tokens are renewed and rotated between runs; a revoked sign-in
// is told once, makes no further login attempt, and leaves the other mailbox flowing. No output,
// log or spool file ever holds a token or secret the stand-in saw.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "engine/oauth/OAuthProvider.h"
#include "engine/oauth/TokenClient.h"
#include "protocol/VqPopClient.h"
#include "testing/folders/TempWorkFolder.h"
#include "testing/peers/DovecotServer.h"
#include "testing/peers/OAuthProviderStandin.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/SmtpSinkServer.h"
#include "testing/peers/TestCertificateAuthority.h"
#include "tests/apps/ChildProgram.h"

namespace {

struct Servers {
    PeerFolder folder;
    TestCertificateAuthority authority;
    OAuthProviderStandin provider;
    DovecotServer dovecot;
    SmtpSinkServer sink;
};
// Created in SetUp and deleted in TearDown. The tests and helpers below dereference it without a
// check, so they rely on running between the two.
Servers* servers = nullptr;

class ServersEnvironment : public testing::Environment {
public:
    // The ASSERTs stop setup at the first peer that fails to start, so later peers are never
    // started. The certificate authority comes first because Dovecot is started with it. The
    // provider comes before Dovecot because Dovecot's introspection address is built from the
    // provider's base URL.
    void SetUp() override {
        servers = new Servers;
        Servers& s = *servers;
        ASSERT_TRUE(s.authority.Create(s.folder.Sub("ca"))) << s.authority.Error();
        ASSERT_TRUE(s.provider.Start(s.folder.Sub("provider"))) << s.provider.Error();
        DovecotOptions options;
        options.oauth2IntrospectionUrl = s.provider.BaseUrl() + "/introspect";
        ASSERT_TRUE(s.dovecot.Start(s.folder.Sub("dovecot"), s.authority, options))
            << s.dovecot.Error();
        ASSERT_TRUE(s.sink.Start(s.folder.Sub("sink"))) << s.sink.Error();
    }
    void TearDown() override {
        // When any test has failed, the peer folders are kept and their path is printed so the
        // servers' own files can be read afterwards. Otherwise deleting Servers removes them.
        if (servers != nullptr && testing::UnitTest::GetInstance()->Failed()) {
            servers->folder.Keep();
            std::printf("server folders kept in %s\n", servers->folder.Path().c_str());
        }
        delete servers;
        servers = nullptr;
    }
};
// Registering from a namespace-scope initializer makes gtest run this environment around all
// tests. The pointer exists only so the call happens; gtest takes ownership of the environment.
const testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new ServersEnvironment);

std::string message(const std::string& subject) {
    return "From: Sender <sender@example.com>\nTo: office@example.com\nSubject: " + subject +
           "\nMessage-ID: <" + subject + "@example.com>\n\nBody of " + subject + ".\n";
}

// Counts over everything the sink has received in this binary, so subjects must not repeat across
// tests. Matching "Subject: x" followed by a newline keeps "run1" from also counting "run10".
int delivered(const std::string& subject) {
    int n = 0;
    for (const ReceivedMessage& m : servers->sink.Messages()) {
        n += m.data.find("Subject: " + subject + "\n") != std::string::npos;
    }
    return n;
}

// An access token for `user` from the stand-in, as an app-only client gets one.
std::string issuedToken(const std::string& user) {
    servers->provider.SetUser(user);
    OAuthClientSettings settings;
    settings.kind = OAuthKind::MicrosoftAppOnly;
    settings.clientId = "app";
    settings.clientSecret = "app-secret";
    settings.tenant = "office.example";
    settings.tokenUrl = servers->provider.BaseUrl() + "/token";
    OAuthProvider provider;
    // EXPECT rather than ASSERT because the function returns a value. On failure an empty token
    // comes back, and the logins that use it fail visibly.
    EXPECT_TRUE(resolveProvider(settings, provider).ok());
    TokenSet tokens;
    EXPECT_TRUE(TokenClient(provider).clientCredentials(tokens).ok());
    return tokens.accessToken;
}

TEST(OAuthDovecot, BothMechanismsLogInWithALiveTokenAndARefusalCarriesItsReason) {
    // The user must exist in Dovecot, but its password is never used because login is by token.
    ASSERT_TRUE(servers->dovecot.AddUser("tokenuser", "unused"));
    const std::string token = issuedToken("tokenuser");
    using Mechanism = VqPopClient::BearerMechanism;
    // Each mechanism gets a fresh connection and the same live token, so each login is checked on
    // its own.
    for (Mechanism mechanism : {Mechanism::kXoauth2, Mechanism::kOauthBearer}) {
        VqPopClient pop;
        ASSERT_EQ(pop.Open("127.0.0.1", servers->dovecot.Pop3Port(), nullptr), '+');
        ASSERT_EQ(pop.Capa(), '+');
        EXPECT_EQ(pop.AuthBearer(mechanism, "tokenuser", token), '+');
        // A successful STAT shows the session really is authenticated, not only that AUTH answered
        // "+".
        EXPECT_EQ(pop.Stat(), '+');
        EXPECT_EQ(pop.Quit(), '+');
    }
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", servers->dovecot.Pop3Port(), nullptr), '+');
    EXPECT_EQ(pop.AuthBearer(Mechanism::kXoauth2, "tokenuser", "not-a-token"), '-');
    // The refusal reason is looked up as the literal "status":"401" inside the text the server
    // sent with the failed SASL exchange.
    EXPECT_NE(pop.SaslErrorText().find("\"status\":\"401\""), std::string::npos)
        << pop.SaslErrorText();
}

// Every file of the work folder but the token files, and every output the programs wrote.
std::string everythingShown(const TempWorkFolder& work) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work.path())) {
        const std::string path = entry.path().string();
        // Non-regular files, and any path that contains "/OAUTH/", are skipped; that folder holds
        // the token files. Everything else is joined into one string, so a single find per secret
        // covers every file and output.
        if (!entry.is_regular_file() || path.find("/OAUTH/") != std::string::npos) continue;
        all += readBytes(path);
    }
    return all;
}

TEST(OAuthMailbox, SignsInHeadlessDownloadsRenewsAndIsToldOnceWhenRevoked) {
    TempWorkFolder work;
    const std::string oauthUser = "signedin";
    ASSERT_TRUE(servers->dovecot.AddUser(oauthUser, "unused"));
    ASSERT_TRUE(servers->dovecot.AddUser("plain", "pw"));
    const std::string base = servers->provider.BaseUrl();
    const std::string pop = "127.0.0.1:" + std::to_string(servers->dovecot.Pop3Port());
    writeBytes(work.file("office.toml"),
               "[connection]\ntype = \"lan\"\nsmtp_server = \"127.0.0.1:" +
                   std::to_string(servers->sink.Port()) +
                   "\"\ncheck_interval = \"01:00:00\"\nretry_interval = \"00:30:00\"\n"
                   "[[mailboxes]]\nserver = \"" +
                   pop + "\"\nmailbox = \"" + oauthUser +
                   "\"\nrecipient = \"OFFICE@LAN.EXAMPLE\"\ndelete_after_download = true\n"
                   "signin = \"oauth2-microsoft\"\noauth_client_id = \"office-client\"\n"
                   "oauth_authorize_url = \"" +
                   base + "/authorize\"\noauth_token_url = \"" + base +
                   "/token\"\noauth_device_url = \"" + base +
                   "/devicecode\"\n"
                   "[[mailboxes]]\nserver = \"" +
                   pop +
                   "\"\nmailbox = \"plain\"\n"
                   "password = \"pw\"\nrecipient = \"OFFICE@LAN.EXAMPLE\"\n"
                   "delete_after_download = true\n");
    ASSERT_EQ(ChildProgram::run(
                  {VQ_CONFIG_TOOL, "--workdir", work.path(), "import", work.file("office.toml")},
                  work.file("import.out")),
              0)
        << readBytes(work.file("import.out"));

    // Signing in: the tool prints the address, the test is the person's browser.
    servers->provider.SetUser(oauthUser);
    // A 120-second lifetime makes the daemon request a new token before every session. The count
    // check after each run expects exactly that.
    servers->provider.SetAccessLifetime(120);  // under the margin: every session renews it
    ChildProgram login;
    // Login is started in the background because it waits for the browser step the test plays
    // below.
    ASSERT_TRUE(login.start({VQ_CONFIG_TOOL, "--workdir", work.path(), "oauth", "login", oauthUser},
                            work.file("login.out")));
    ASSERT_TRUE(login.waitForOutput("/authorize?", std::chrono::seconds(20))) << login.output();
    std::smatch url;
    const std::string printed = login.output();
    // The authorization URL is taken from the tool's output up to the first whitespace.
    ASSERT_TRUE(std::regex_search(printed, url, std::regex(R"(http://\S+/authorize\?\S+)")));
    const std::string redirect = servers->provider.Authorize(url.str());
    ASSERT_FALSE(redirect.empty());
    // Visiting the redirect hands the result of the browser step back to the waiting tool. The
    // tool is then expected to finish with status 0 and report the signed-in user.
    EXPECT_EQ(OAuthProviderStandin::Visit(redirect), 200);
    EXPECT_EQ(login.waitFor(std::chrono::seconds(20)), 0) << login.output();
    EXPECT_NE(login.output().find("Signed in as " + oauthUser + ", renewed automatically"),
              std::string::npos)
        << login.output();

    // Two runs: the token is renewed before each session, and the rotated refresh token kept.
    for (int run = 1; run <= 2; ++run) {
        const std::string subject = "run" + std::to_string(run);
        ASSERT_TRUE(servers->dovecot.PlaceMessage(oauthUser, message(subject + "-oauth")));
        ASSERT_TRUE(servers->dovecot.PlaceMessage("plain", message(subject + "-plain")));
        const int refreshes = servers->provider.Count("token");
        EXPECT_EQ(ChildProgram::run({VQ_DAEMON, "--once", "--workdir", work.path()},
                                    work.file("once" + std::to_string(run) + ".out")),
                  0)
            << readBytes(work.file("once" + std::to_string(run) + ".out"));
        // Unique subjects and delete_after_download make 1 the exact count for each mailbox in
        // each run.
        EXPECT_EQ(delivered(subject + "-oauth"), 1);
        EXPECT_EQ(delivered(subject + "-plain"), 1);
        EXPECT_EQ(servers->provider.Count("token"), refreshes + 1);
    }
    ASSERT_EQ(ChildProgram::run({VQ_CONFIG_TOOL, "--workdir", work.path(), "oauth", "status"},
                                work.file("status.out")),
              0);
    EXPECT_NE(readBytes(work.file("status.out")).find("signed in as " + oauthUser),
              std::string::npos)
        << readBytes(work.file("status.out"));

    // Revoked at the provider: told once, no further request or login, the other mailbox flows.
    ASSERT_TRUE(servers->provider.RevokeRefreshTokens(oauthUser));
    for (int run = 3; run <= 4; ++run) {
        const std::string subject = "run" + std::to_string(run);
        ASSERT_TRUE(servers->dovecot.PlaceMessage(oauthUser, message(subject + "-oauth")));
        ASSERT_TRUE(servers->dovecot.PlaceMessage("plain", message(subject + "-plain")));
        const int tokenRequests = servers->provider.Count("token");
        // Snapshots taken before each run, so the checks below measure only that run.
        const int logins = servers->provider.Count("introspect");
        const std::string out = work.file("once" + std::to_string(run) + ".out");
        // Status 1 while the plain mailbox still delivers shows that one mailbox failing does not
        // stop the other.
        EXPECT_EQ(ChildProgram::run({VQ_DAEMON, "--once", "--workdir", work.path()}, out), 1)
            << readBytes(out);
        EXPECT_EQ(delivered(subject + "-plain"), 1);
        EXPECT_EQ(delivered(subject + "-oauth"), 0);
        // Run 3 makes the one token request that meets the revoked grant. Run 4 makes none, so the
        // outcome must be kept in the work folder between the two processes.
        EXPECT_EQ(servers->provider.Count("token"), tokenRequests + (run == 3 ? 1 : 0));
        // An unchanged introspection count means Dovecot saw no bearer login for the revoked
        // mailbox in either run.
        EXPECT_EQ(servers->provider.Count("introspect"), logins);
        const bool told = readBytes(out).find("needs sign-in") != std::string::npos;
        // "needs sign-in" must appear in run 3's output only: told once, then silent.
        EXPECT_EQ(told, run == 3) << readBytes(out);
    }

    const std::string shown = everythingShown(work);
    for (const std::string& secret : servers->provider.Secrets()) {
        EXPECT_EQ(shown.find(secret), std::string::npos) << "a secret was shown: " << secret;
    }
}

}  // namespace
