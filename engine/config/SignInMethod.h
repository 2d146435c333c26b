// SignInMethod: how the gateway proves who it is to a mailbox's POP3 server, with the key the
// TOML document and the settings file use and the label the mailbox editor shows.
//
// Password is USER/PASS with the password of VLQRIN.CFG (a Gmail app password is such a
// password). The other methods send an OAuth2 access token; each names the provider kind whose
// endpoints and scope the token engine uses unless the mailbox's settings override them.
// Constants and pure functions; any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/config/SettingInfo.h"

enum class SignInMethod {
    Password,
    OAuth2Microsoft,   // a user's sign-in at Microsoft 365 or Outlook.com (browser or device code)
    OAuth2Google,      // a user's sign-in at Google (browser)
    OAuth2Custom,      // any provider, all endpoints and the scope given in the settings
    MicrosoftAppOnly,  // an application's own access to a Microsoft 365 mailbox (client secret)
};

// Every method once, in the enum's order, which is the order the mailbox editor lists them.
inline constexpr std::array<SettingChoice, 5> kSignInMethods = {{
    {"password", "Password"},
    {"oauth2-microsoft", "Microsoft 365 / Outlook.com"},
    {"oauth2-google", "Google"},
    {"oauth2-custom", "Custom OAuth2"},
    {"oauth2-microsoft-app-only", "Microsoft app-only"},
}};

constexpr std::string_view signInMethodKey(SignInMethod method) {
    return kSignInMethods[static_cast<std::size_t>(method)].key;
}
constexpr std::string_view signInMethodLabel(SignInMethod method) {
    return kSignInMethods[static_cast<std::size_t>(method)].label;
}

// The method of a label (exact match); nothing for any other text.
constexpr std::optional<SignInMethod> signInMethodFromLabel(std::string_view label) {
    for (std::size_t i = 0; i < kSignInMethods.size(); ++i) {
        if (kSignInMethods[i].label == label) return static_cast<SignInMethod>(i);
    }
    return std::nullopt;
}

// Whether the method logs in with an OAuth2 access token instead of the password.
constexpr bool usesOAuth2(SignInMethod method) {
    return method != SignInMethod::Password;
}
// Whether the method signs in at Microsoft (and so has a tenant).
constexpr bool isMicrosoft(SignInMethod method) {
    return method == SignInMethod::OAuth2Microsoft || method == SignInMethod::MicrosoftAppOnly;
}
