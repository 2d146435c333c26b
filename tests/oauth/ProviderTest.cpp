/*
 * Checks how resolveProvider turns client settings into an OAuthProvider: endpoints, scope and
 * extra authorize parameters. Each kind has default endpoints, explicit URLs in the settings take
 * their place, and a missing required field yields an Invalid status that names it. It also checks
 * how ProviderAdvice maps a token error and its description to advice and to whether the refusal
 * is for good.
 */
#include <gtest/gtest.h>

#include "engine/oauth/OAuthProvider.h"
#include "engine/oauth/ProviderAdvice.h"
#include "tests/oauth/ClientSettings.h"

namespace {

// A failed resolve is recorded as a test failure, but the provider is still returned, so the
// caller's checks run on whatever was filled in.
OAuthProvider resolved(const OAuthClientSettings& settings) {
    OAuthProvider provider;
    OAuthStatus s = resolveProvider(settings, provider);
    EXPECT_TRUE(s.ok()) << s.toString();
    return provider;
}

TEST(OAuthProvider, EachKindHasItsEndpointsAndScope) {
    // Only kind and client id are set, so every URL and the scope come from the kind's defaults,
    // and an empty tenant appears as "common" in the paths.
    OAuthClientSettings microsoft = clientSettings(OAuthKind::Microsoft, "client-1");
    OAuthProvider p = resolved(microsoft);
    EXPECT_EQ(p.authorizeUrl, "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
    EXPECT_EQ(p.tokenUrl, "https://login.microsoftonline.com/common/oauth2/v2.0/token");
    EXPECT_EQ(p.deviceUrl, "https://login.microsoftonline.com/common/oauth2/v2.0/devicecode");
    EXPECT_EQ(p.scope, "https://outlook.office.com/POP.AccessAsUser.All offline_access");
    EXPECT_TRUE(p.authorizeExtras.empty());

    // The tenant replaces the "common" path segment in each endpoint.
    microsoft.tenant = "consumers";
    EXPECT_EQ(resolved(microsoft).tokenUrl,
              "https://login.microsoftonline.com/consumers/oauth2/v2.0/token");

    p = resolved(clientSettings(OAuthKind::Google, "client-2"));
    EXPECT_EQ(p.authorizeUrl, "https://accounts.google.com/o/oauth2/v2/auth");
    EXPECT_EQ(p.tokenUrl, "https://oauth2.googleapis.com/token");
    // The Google kind has no device endpoint, which is why DeviceSignIn refuses it.
    EXPECT_EQ(p.deviceUrl, "");
    EXPECT_EQ(p.scope, "https://mail.google.com/");
    using Extras = std::vector<std::pair<std::string, std::string>>;
    // The extras are compared as a vector, so their order is part of the result.
    EXPECT_EQ(p.authorizeExtras, (Extras{{"access_type", "offline"}, {"prompt", "consent"}}));

    // The app-only kind has no authorize endpoint, puts its tenant in the token URL and asks for
    // the ".default" scope.
    p = resolved(clientSettings(OAuthKind::MicrosoftAppOnly, "client-3", "secret",
                                "contoso.onmicrosoft.com"));
    EXPECT_EQ(p.authorizeUrl, "");
    EXPECT_EQ(p.tokenUrl,
              "https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/v2.0/token");
    EXPECT_EQ(p.scope, "https://outlook.office365.com/.default");
}

TEST(OAuthProvider, SettingsOverrideTheKindsEndpoints) {
    // Explicit URLs are taken verbatim, while an empty scope still falls back to the kind's
    // default.
    OAuthClientSettings s = clientSettings(OAuthKind::Microsoft, "c", "", "gov-tenant",
                                           "https://login.microsoftonline.us/t/authorize",
                                           "https://login.microsoftonline.us/t/token",
                                           "https://login.microsoftonline.us/t/devicecode");
    OAuthProvider p = resolved(s);
    EXPECT_EQ(p.authorizeUrl, s.authorizeUrl);
    EXPECT_EQ(p.tokenUrl, s.tokenUrl);
    EXPECT_EQ(p.deviceUrl, s.deviceUrl);
    EXPECT_EQ(p.scope, "https://outlook.office.com/POP.AccessAsUser.All offline_access");
    // Switching to Custom with a set scope shows that the settings' scope is used as given.
    s.kind = OAuthKind::Custom;
    s.scope = "mail";
    EXPECT_EQ(resolved(s).scope, "mail");
}

TEST(OAuthProvider, IncompleteSettingsSayWhatIsMissing) {
    struct Case {
        OAuthClientSettings settings;
        const char* missing;
    };
    // Each case leaves out one required field. Custom needs an authorize or device URL, a token
    // URL and a scope, while the app-only kind refuses the "common" tenant and an empty secret.
    const Case cases[] = {
        {clientSettings(OAuthKind::Microsoft, ""), "client id"},
        {clientSettings(OAuthKind::Custom, "c", "", "", "", "https://idp/token", "", "mail"),
         "authorization or device endpoint"},
        {clientSettings(OAuthKind::Custom, "c", "", "", "https://idp/auth", "", "", "mail"),
         "token endpoint"},
        {clientSettings(OAuthKind::Custom, "c", "", "", "https://idp/auth", "https://idp/token"),
         "scope"},
        {clientSettings(OAuthKind::MicrosoftAppOnly, "c", "secret", "common"), "tenant id"},
        {clientSettings(OAuthKind::MicrosoftAppOnly, "c", "", "contoso.onmicrosoft.com"),
         "client secret"},
    };
    for (const Case& c : cases) {
        OAuthProvider p;
        OAuthStatus s = resolveProvider(c.settings, p);
        EXPECT_EQ(s.code(), OAuthStatus::Code::Invalid) << c.missing;
        // Only a substring is matched, so rewording the message is fine as long as it still names
        // the field.
        EXPECT_NE(s.message().find(c.missing), std::string::npos) << s.message();
    }
}

TEST(ProviderAdvice, TranslatesTheCommonErrorsIntoWhatToDo) {
    struct Case {
        const char* error;
        const char* description;
        const char* advicePart;
        bool forGood;
    };
    // forGood is true for refusals that retrying cannot cure; temporarily_unavailable is the one
    // retryable error here. Several cases share the error invalid_grant and are told apart only by
    // the description, such as its AADSTS number.
    const Case cases[] = {
        {"invalid_request", "AADSTS50011: The redirect URI 'x' does not match", "http://127.0.0.1",
         true},
        {"invalid_grant", "AADSTS65001: The user or administrator has not consented",
         "admin consent", true},
        {"invalid_client", "AADSTS700025: Client is public so neither", "remove the client secret",
         true},
        {"unauthorized_client", "AADSTS7000112: Application is disabled.", "enable it", true},
        {"invalid_grant", "AADSTS700082: The refresh token has expired due to inactivity.",
         "long time without use", true},
        {"invalid_grant", "Token has been expired or revoked.", "7 days", true},
        {"invalid_scope", "", "https://mail.google.com/", true},
        {"temporarily_unavailable", "", "sign-in settings", false},
    };
    for (const Case& c : cases) {
        EXPECT_NE(ProviderAdvice::adviceFor(c.error, c.description).find(c.advicePart),
                  std::string::npos)
            << c.description;
        EXPECT_EQ(ProviderAdvice::isRefusalForGood(c.error), c.forGood) << c.error;
    }
    // The number after the AADSTS prefix is parsed, and text without that prefix gives 0.
    EXPECT_EQ(ProviderAdvice::aadstsCode("AADSTS7000112: x"), 7000112);
    EXPECT_EQ(ProviderAdvice::aadstsCode("no code"), 0);
}

}  // namespace
