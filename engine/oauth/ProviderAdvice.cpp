/*
 * Maps an OAuth2 error and its description to advice for a person. An AADSTS number found in the
 * description picks a text from a small table first. When that gives nothing, the error name picks
 * one, and anything else gets a general fallback. isRefusalForGood separately names the errors
 * that need a person before another attempt can work.
 */
#include "engine/oauth/ProviderAdvice.h"

#include <cctype>

namespace ProviderAdvice {

namespace {

struct AadstsAdvice {
    long code;
    const char* advice;
};

// Searched linearly by exact number; numbers not listed fall through to the advice for the error
// name.
constexpr AadstsAdvice kAadsts[] = {
    {50011,
     "The redirect address is not registered for the app: add http://127.0.0.1 under \"Mobile "
     "and desktop applications\" in the app registration's Authentication page"},
    {65001,
     "The app has no consent for this mailbox: grant admin consent for its POP permission "
     "(API permissions in the app registration), or sign in and accept the consent prompt"},
    {700025,
     "The app is registered as a public client, which must not send a secret: remove the client "
     "secret from the mailbox's sign-in settings"},
    {7000112, "The app is disabled in the organisation: an administrator must enable it again"},
    {700082, "The sign-in expired after a long time without use: sign in again"},
};

}  // namespace

// Only the first "AADSTS" counts. Example: "AADSTS700082: The refresh token..." gives 700082;
// "AADSTS" with no digit after it gives 0, which callers take as no number.
long aadstsCode(std::string_view description) {
    const std::size_t at = description.find("AADSTS");
    if (at == std::string_view::npos) return 0;
    long code = 0;
    // Reads at most ten digits straight after the six letters and stops at the first character
    // that is not a digit.
    for (std::size_t i = at + 6; i < description.size() && i < at + 16; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(description[i]))) break;
        code = code * 10 + (description[i] - '0');
    }
    return code;
}

std::string adviceFor(std::string_view error, std::string_view description) {
    // A code of 0 skips the table; a number the table lacks also falls through to the error name.
    if (const long code = aadstsCode(description)) {
        for (const AadstsAdvice& a : kAadsts) {
            if (a.code == code) return a.advice;
        }
    }
    if (error == "invalid_grant") {
        return "The provider no longer accepts this sign-in (revoked, expired, or the password "
               "changed; Google ends the sign-ins of apps in \"Testing\" after 7 days): sign in "
               "again";
    }
    if (error == "invalid_scope") {
        return "The provider refused the permission asked for: check the scope in the sign-in "
               "settings and that the app may use it (Gmail needs https://mail.google.com/)";
    }
    if (error == "invalid_client" || error == "unauthorized_client") {
        return "The provider does not accept the app: check the client id and secret in the "
               "mailbox's sign-in settings and the app registration";
    }
    if (error == "access_denied") return "The sign-in was declined: sign in again and accept";
    if (error == "expired_token") return "The code was not entered in time: sign in again";
    return "Check the mailbox's sign-in settings, then sign in again";
}

// authorization_pending, slow_down and any unnamed error give false.
bool isRefusalForGood(std::string_view error) {
    return error == "invalid_grant" || error == "invalid_client" ||
           error == "unauthorized_client" || error == "invalid_scope" || error == "access_denied" ||
           error == "expired_token" || error == "unsupported_grant_type" ||
           error == "invalid_request";
}

}  // namespace ProviderAdvice
