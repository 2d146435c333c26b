/*
 * Tests the OAuth authorization step in three parts. First, the URL built from a resolved provider
 * and a request made of the redirect URI, state, PKCE challenge and login hint. Second,
 * codeFromPasted(), which accepts a pasted redirect address or a bare code and checks the state.
 * Third, LoopbackRedirect, a local listener that waits for the browser's redirect. In the loopback
 * tests the browser side runs on another thread through std::async, and
 * OAuthProviderStandin::Visit returns the HTTP status and fills in the page.
 */
#include <gtest/gtest.h>

#include <future>

#include "engine/oauth/AuthorizationRequest.h"
#include "engine/oauth/LoopbackRedirect.h"
#include "testing/peers/OAuthProviderStandin.h"
#include "tests/oauth/ClientSettings.h"

namespace {

using namespace std::chrono_literals;
using Code = OAuthStatus::Code;

// Query values are percent-encoded: a space becomes %20, ':' and '/' become %3A and %2F, and '@'
// becomes %40. The URL starts with the provider's endpoint followed by response_type=code. For the
// OAuthKind::Google provider, offline access, a consent prompt and the login hint are added.
TEST(AuthorizationUrl, CarriesPkceStateAndTheKindsExtras) {
    OAuthProvider google;
    ASSERT_TRUE(resolveProvider(clientSettings(OAuthKind::Google, "id 1"), google));
    const std::string url = authorizationUrl(
        google, {"http://127.0.0.1:5000/", "st-1", "challenge-1", "anna@example.com"});
    EXPECT_EQ(url.rfind("https://accounts.google.com/o/oauth2/v2/auth?response_type=code&", 0), 0u)
        << url;
    // Each part is wrapped in '&' so that a value must match in full, not just as a prefix.
    for (const char* part :
         {"&client_id=id%201&", "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2F&",
          "&scope=https%3A%2F%2Fmail.google.com%2F&", "&state=st-1&",
          "&code_challenge=challenge-1&", "&code_challenge_method=S256&",
          "&access_type=offline&prompt=consent&", "&login_hint=anna%40example.com"}) {
        EXPECT_NE(url.find(part), std::string::npos) << part << " in " << url;
    }
    OAuthProvider custom;
    ASSERT_TRUE(
        resolveProvider(clientSettings(OAuthKind::Custom, "c", "", "", "https://idp/auth?tenant=x",
                                       "https://idp/token", "", "mail"),
                        custom));
    // An endpoint that already has a query ('?tenant=x') gets the parameters appended with '&'
    // rather than a second '?'.
    EXPECT_EQ(authorizationUrl(custom, {"http://127.0.0.1:1/", "s", "ch", ""})
                  .rfind("https://idp/auth?tenant=x&response_type=code&", 0),
              0u);
}

TEST(AuthorizationAnswer, PastedAddressesAndCodes) {
    struct Case {
        const char* pasted;
        Code code;
        const char* result;  // the code, or a piece of the message
    };
    // The code is URL-decoded (abc%2F1 becomes abc/1). Surrounding whitespace, parameter order,
    // extra parameters and a fragment are ignored, and text with no spaces that is not a URL is
    // taken as a bare code. A missing state counts as a differing state and is reported before a
    // missing code, and an empty code counts as missing. An error parameter gives NeedsSignIn with
    // the error named in the message.
    const Case cases[] = {
        {"http://127.0.0.1:5000/?code=abc%2F1&state=S1", Code::Ok, "abc/1"},
        {"  http://127.0.0.1:5000/?state=S1&code=abc&session_state=x#frag \n", Code::Ok, "abc"},
        {"4/0AX4XfWh-code_1", Code::Ok, "4/0AX4XfWh-code_1"},
        {"http://127.0.0.1:5000/?code=abc&state=other", Code::Invalid, "state differs"},
        {"http://127.0.0.1:5000/?code=abc", Code::Invalid, "state differs"},
        {"http://127.0.0.1:5000/?state=S1", Code::Invalid, "has no code"},
        {"http://127.0.0.1:5000/?state=S1&code=", Code::Invalid, "has no code"},
        {"http://127.0.0.1:5000/", Code::Invalid, "state differs"},
        {"http://127.0.0.1:5000/?error=access_denied&error_description=AADSTS65004&state=S1",
         Code::NeedsSignIn, "access_denied"},
        {"", Code::Invalid, "neither"},
        {"two words", Code::Invalid, "neither"},
    };
    for (const Case& c : cases) {
        // Seeding the output with "unchanged" shows that a failure leaves it untouched.
        std::string code = "unchanged";
        OAuthStatus s = codeFromPasted(c.pasted, "S1", code);
        EXPECT_EQ(s.code(), c.code) << c.pasted << ": " << s.toString();
        if (c.code == Code::Ok) {
            EXPECT_EQ(code, c.result);
        } else {
            EXPECT_EQ(code, "unchanged");
            EXPECT_NE(s.message().find(c.result), std::string::npos) << s.message();
        }
    }
}

// The favicon request gets a 404 and does not end the wait. waitForCode() keeps listening until a
// request with a matching state arrives, which it answers with 200 and a success page.
TEST(LoopbackRedirect, TakesTheBrowsersRedirectAfterOtherRequests) {
    LoopbackRedirect loopback;
    ASSERT_TRUE(loopback.open());
    // The redirect URI uses the loopback address and the port that open() bound, and ends in '/'.
    EXPECT_EQ(loopback.redirectUri(), "http://127.0.0.1:" + std::to_string(loopback.port()) + "/");
    auto browser = std::async(std::launch::async, [&] {
        std::string page;
        const long favicon = OAuthProviderStandin::Visit(loopback.redirectUri() + "favicon.ico");
        const long redirect =
            OAuthProviderStandin::Visit(loopback.redirectUri() + "?code=c-1&state=S1", &page);
        return std::make_tuple(favicon, redirect, page);
    });
    std::string code;
    OAuthStatus s = loopback.waitForCode("S1", 20s, code);
    ASSERT_TRUE(s) << s.toString();
    EXPECT_EQ(code, "c-1");
    const auto [favicon, redirect, page] = browser.get();
    EXPECT_EQ(favicon, 404);
    EXPECT_EQ(redirect, 200);
    EXPECT_NE(page.find("The sign-in went through"), std::string::npos);
}

// A forged state ends the wait at once with Invalid, answers 400 and leaves the code empty. The
// same listener can then be waited on again: 50 ms with no request gives Temporary, and a cancel()
// made before the next wait makes that wait report cancellation.
TEST(LoopbackRedirect, RefusesAWrongStateAndEndsAtTheTimeOutOrACancel) {
    LoopbackRedirect loopback;
    ASSERT_TRUE(loopback.open());
    auto browser = std::async(std::launch::async, [&] {
        std::string page;
        const long status =
            OAuthProviderStandin::Visit(loopback.redirectUri() + "?code=c-1&state=forged", &page);
        return std::make_pair(status, page);
    });
    std::string code;
    OAuthStatus s = loopback.waitForCode("S1", 20s, code);
    EXPECT_EQ(s.code(), Code::Invalid);
    EXPECT_NE(s.message().find("state differs"), std::string::npos) << s.toString();
    EXPECT_TRUE(code.empty());
    const auto [status, page] = browser.get();
    EXPECT_EQ(status, 400);
    EXPECT_NE(page.find("did not go through"), std::string::npos);

    s = loopback.waitForCode("S1", 50ms, code);
    EXPECT_EQ(s.code(), Code::Temporary);
    EXPECT_NE(s.message().find("in time"), std::string::npos);
    loopback.cancel();
    s = loopback.waitForCode("S1", 20s, code);
    EXPECT_NE(s.message().find("cancelled"), std::string::npos);
}

}  // namespace
