/*
 * Turns a mailbox's sign-in settings into a token client. clientSettingsOf picks the provider kind
 * from the method and copies every client and endpoint field as it is, and mailboxTokenClient lets
 * resolveProvider fill in defaults and check what is required.
 */
#include "engine/oauth/MailboxClient.h"

OAuthClientSettings clientSettingsOf(const SignInSettings& settings) {
    OAuthClientSettings client;
    switch (settings.method) {
        case SignInMethod::Password:
        case SignInMethod::OAuth2Microsoft:
            client.kind = OAuthKind::Microsoft;
            break;
        case SignInMethod::OAuth2Google:
            client.kind = OAuthKind::Google;
            break;
        case SignInMethod::OAuth2Custom:
            client.kind = OAuthKind::Custom;
            break;
        case SignInMethod::MicrosoftAppOnly:
            client.kind = OAuthKind::MicrosoftAppOnly;
            break;
    }
    // Every field is copied whatever the kind; resolveProvider decides which of them a kind uses.
    client.clientId = settings.clientId;
    client.clientSecret = settings.clientSecret;
    client.tenant = settings.tenant;
    client.authorizeUrl = settings.authorizeUrl;
    client.tokenUrl = settings.tokenUrl;
    client.deviceUrl = settings.deviceUrl;
    client.scope = settings.scope;
    return client;
}

OAuthStatus mailboxTokenClient(const SignInSettings& settings, const HttpClient& http,
                               TokenClient& client) {
    OAuthProvider provider;
    OAuthStatus resolved = resolveProvider(clientSettingsOf(settings), provider);
    // On failure `client` is left as it was, and only the status tells why.
    if (resolved.ok()) client = TokenClient(std::move(provider), http);
    return resolved;
}
