/*
 * Resolves a mailbox's client settings into the endpoints and scope to use. Microsoft and Google
 * take any endpoint or scope the settings give and fall back to their own defaults otherwise. The
 * custom and app-only kinds refuse settings that lack what they need, returning Invalid with the
 * missing item named.
 */
#include "engine/oauth/OAuthProvider.h"

namespace {

constexpr const char* kMicrosoftLogin = "https://login.microsoftonline.com/";
constexpr const char* kMicrosoftScope =
    "https://outlook.office.com/POP.AccessAsUser.All offline_access";
constexpr const char* kMicrosoftAppOnlyScope = "https://outlook.office365.com/.default";
constexpr const char* kGoogleAuthorize = "https://accounts.google.com/o/oauth2/v2/auth";
constexpr const char* kGoogleToken = "https://oauth2.googleapis.com/token";
constexpr const char* kGoogleScope = "https://mail.google.com/";

std::string orDefault(const std::string& setting, std::string kindDefault) {
    return setting.empty() ? kindDefault : setting;
}

OAuthStatus missing(const std::string& what) {
    return OAuthStatus(OAuthStatus::Code::Invalid, "The sign-in settings have no " + what,
                       "Complete the mailbox's sign-in settings");
}

}  // namespace

const char* providerName(OAuthKind kind) {
    switch (kind) {
        case OAuthKind::Microsoft:
            return "Microsoft";
        case OAuthKind::Google:
            return "Google";
        case OAuthKind::Custom:
            return "Custom";
        case OAuthKind::MicrosoftAppOnly:
            return "Microsoft app-only";
    }
    return "Custom";
}

OAuthStatus resolveProvider(const OAuthClientSettings& settings, OAuthProvider& provider) {
    if (settings.clientId.empty()) return missing("client id");
    // Once the client id is present the output is reset, so nothing from an earlier provider
    // carries over. On a later refusal it holds a partial result, which mailboxTokenClient does
    // not use.
    provider = OAuthProvider{};
    provider.kind = settings.kind;
    provider.clientId = settings.clientId;
    provider.clientSecret = settings.clientSecret;
    const std::string tenant = settings.tenant.empty() ? "common" : settings.tenant;
    const std::string microsoft = kMicrosoftLogin + tenant + "/oauth2/v2.0/";
    switch (settings.kind) {
        case OAuthKind::Microsoft:
            provider.authorizeUrl = orDefault(settings.authorizeUrl, microsoft + "authorize");
            provider.tokenUrl = orDefault(settings.tokenUrl, microsoft + "token");
            provider.deviceUrl = orDefault(settings.deviceUrl, microsoft + "devicecode");
            provider.scope = orDefault(settings.scope, kMicrosoftScope);
            break;
        case OAuthKind::Google:
            provider.authorizeUrl = orDefault(settings.authorizeUrl, kGoogleAuthorize);
            provider.tokenUrl = orDefault(settings.tokenUrl, kGoogleToken);
            // Google gets no default device endpoint, so only a configured one allows a device
            // sign-in.
            provider.deviceUrl = settings.deviceUrl;
            provider.scope = orDefault(settings.scope, kGoogleScope);
            // access_type=offline asks Google for a refresh token, and prompt=consent shows the
            // consent screen each time so one is issued again on a repeat sign-in.
            provider.authorizeExtras = {{"access_type", "offline"}, {"prompt", "consent"}};
            break;
        case OAuthKind::Custom:
            // A custom provider has no defaults, so it needs a way for a person to sign in, a
            // token endpoint and a scope.
            if (settings.authorizeUrl.empty() && settings.deviceUrl.empty()) {
                return missing("authorization or device endpoint");
            }
            if (settings.tokenUrl.empty()) return missing("token endpoint");
            if (settings.scope.empty()) return missing("scope");
            provider.authorizeUrl = settings.authorizeUrl;
            provider.tokenUrl = settings.tokenUrl;
            provider.deviceUrl = settings.deviceUrl;
            provider.scope = settings.scope;
            break;
        case OAuthKind::MicrosoftAppOnly:
            // The common endpoints cannot say whose app it is.
            if (settings.tenant.empty() || settings.tenant == "common" ||
                settings.tenant == "organizations" || settings.tenant == "consumers") {
                return missing("tenant id (an app-only mailbox needs the organisation's tenant)");
            }
            if (settings.clientSecret.empty()) return missing("client secret");
            // App-only sets no authorization or device endpoint, so BrowserSignIn::start refuses
            // it; it uses only the token endpoint and the client secret.
            provider.tokenUrl = orDefault(settings.tokenUrl, microsoft + "token");
            provider.scope = orDefault(settings.scope, kMicrosoftAppOnlyScope);
            break;
    }
    return {};
}
