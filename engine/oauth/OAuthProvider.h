// The identity providers a mailbox can sign in with, and the endpoints and scope each one uses.
//
// The caller fills OAuthClientSettings from the mailbox's sign-in settings (the office registers
// its own client: id, optional secret, tenant); resolveProvider turns them into the endpoints,
// scope and extra authorization parameters of the kind, with every endpoint a setting gives
// taking the place of the kind's own (sovereign clouds, and the tests' stand-in). Pure functions,
// any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/oauth/OAuthStatus.h"

enum class OAuthKind {
    Microsoft,         // Microsoft 365 and Outlook.com: browser or device code, a refresh token
    Google,            // Gmail: browser only (Google refuses the mail scope to device codes)
    Custom,            // any provider: endpoints and scope given
    MicrosoftAppOnly,  // a Microsoft 365 mailbox read by the office's app: client credentials
};

struct OAuthClientSettings {
    OAuthKind kind = OAuthKind::Microsoft;
    std::string clientId;
    std::string clientSecret;  // optional, except for MicrosoftAppOnly
    // Microsoft: "common" (the default when empty), "organizations", "consumers", a tenant id or
    // domain. MicrosoftAppOnly needs a tenant of its own (an id or domain).
    std::string tenant;
    // Each one, when not empty, replaces the kind's own; Custom needs authorize and token (and
    // device for the device flow) and a scope.
    std::string authorizeUrl;
    std::string tokenUrl;
    std::string deviceUrl;
    std::string scope;
};

struct OAuthProvider {
    OAuthKind kind = OAuthKind::Microsoft;
    std::string clientId;
    std::string clientSecret;
    std::string authorizeUrl;  // empty for MicrosoftAppOnly
    std::string tokenUrl;
    std::string deviceUrl;  // empty where the kind has no device flow
    std::string scope;
    // Added to the authorization URL (Google: access_type=offline, prompt=consent).
    std::vector<std::pair<std::string, std::string>> authorizeExtras;
};

// The provider of `settings`, or Invalid with what is missing (no client id, a custom endpoint or
// scope, an app-only mailbox without a tenant or a secret).
OAuthStatus resolveProvider(const OAuthClientSettings& settings, OAuthProvider& provider);

// "Microsoft", "Google", "Custom", "Microsoft app-only": for messages.
const char* providerName(OAuthKind kind);
