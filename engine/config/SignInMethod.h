// SignInMethod: how the gateway proves who it is to a mailbox's POP3 server, with the key the
// TOML document and the sign-in settings file use and the label the mailbox editor shows.
//
// Password is USER/PASS with the password of VLQRIN.CFG (a Gmail app password is such a
// password). The other methods send an OAuth2 access token; each names the provider kind whose
// endpoints and scope the token engine uses unless the mailbox's settings override them.
// Constants and pure functions; any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

enum class SignInMethod {
    Password,
    OAuth2Microsoft,   // a user's sign-in at Microsoft 365 or Outlook.com (browser or device code)
    OAuth2Google,      // a user's sign-in at Google (browser)
    OAuth2Custom,      // any provider, all endpoints and the scope given in the settings
    MicrosoftAppOnly,  // an application's own access to a Microsoft 365 mailbox (client secret)
};

struct SignInMethodName {
    SignInMethod method;
    std::string_view key;    // in the TOML document and the settings file
    std::string_view label;  // in the mailbox editor's "Sign-in" choice and the mailbox list
};

// Every method once, in the order the mailbox editor lists them.
inline constexpr std::array<SignInMethodName, 5> kSignInMethods = {{
    {SignInMethod::Password, "password", "Password"},
    {SignInMethod::OAuth2Microsoft, "oauth2-microsoft", "Microsoft 365 / Outlook.com"},
    {SignInMethod::OAuth2Google, "oauth2-google", "Google"},
    {SignInMethod::OAuth2Custom, "oauth2-custom", "Custom OAuth2"},
    {SignInMethod::MicrosoftAppOnly, "oauth2-microsoft-app-only", "Microsoft app-only"},
}};

template <auto Member>
constexpr std::array<std::string_view, kSignInMethods.size()> signInMethodTexts() {
    std::array<std::string_view, kSignInMethods.size()> texts{};
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = kSignInMethods[i].*Member;
    return texts;
}
// The keys and the labels alone, in the table's order.
inline constexpr auto kSignInMethodKeys = signInMethodTexts<&SignInMethodName::key>();
inline constexpr auto kSignInMethodLabels = signInMethodTexts<&SignInMethodName::label>();

constexpr const SignInMethodName& signInMethodName(SignInMethod method) {
    for (const SignInMethodName& name : kSignInMethods) {
        if (name.method == method) return name;
    }
    return kSignInMethods[0];
}
constexpr std::string_view signInMethodKey(SignInMethod method) {
    return signInMethodName(method).key;
}
constexpr std::string_view signInMethodLabel(SignInMethod method) {
    return signInMethodName(method).label;
}

// The method of a key or of a label (exact match); nothing for any other text.
constexpr std::optional<SignInMethod> signInMethodFromKey(std::string_view key) {
    for (const SignInMethodName& name : kSignInMethods) {
        if (name.key == key) return name.method;
    }
    return std::nullopt;
}
constexpr std::optional<SignInMethod> signInMethodFromLabel(std::string_view label) {
    for (const SignInMethodName& name : kSignInMethods) {
        if (name.label == label) return name.method;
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
