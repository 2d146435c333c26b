/*
 * Sends form posts to the provider's token and device endpoints and turns the JSON replies into a
 * TokenSet or DeviceAuthorization, or an OAuthStatus. exchangeCode, refresh, clientCredentials and
 * pollDevice each build their grant's fields and go through requestTokens. It adds the client id
 * and secret, posts, and sorts the reply: 429 or 5xx is Temporary, and another non-200 with an
 * OAuth2 error is NeedsSignIn, or Pending for a device poll. A 200 must carry an access token.
 * startDevice does its own post to the device endpoint with similar sorting; outputs are written
 * only on success.
 */
#include "engine/oauth/TokenClient.h"

#include <nlohmann/json.hpp>

#include "engine/oauth/Pkce.h"
#include "engine/oauth/ProviderAdvice.h"

using nlohmann::json;

namespace {

constexpr const char* kDeviceGrant = "urn:ietf:params:oauth:grant-type:device_code";

// A string member, or empty.
std::string text(const json& object, const char* name) {
    // Missing or non-string members, numbers included, give an empty string.
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A whole-number member given as a number or as digits (some providers quote them).
bool number(const json& object, const char* name, std::int64_t& value) {
    // Floats are truncated and negative numbers are let through; callers reject values at or below
    // zero. A quoted value must be 1 to 12 digits, which fit in int64 so stoll cannot throw.
    auto it = object.find(name);
    if (it == object.end()) return false;
    if (it->is_number_integer()) {
        value = it->get<std::int64_t>();
        return true;
    }
    if (it->is_number_float()) {
        value = static_cast<std::int64_t>(it->get<double>());
        return true;
    }
    if (it->is_string()) {
        const std::string digits = it->get<std::string>();
        if (digits.empty() || digits.size() > 12 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        value = std::stoll(digits);
        return true;
    }
    return false;
}

// The signed-in account from an id_token's claims, for display only: the token came straight
// from the provider over TLS, so its signature is not checked here.
std::string accountFromIdToken(const std::string& idToken) {
    // An id_token is three dot-separated parts; only the middle one, the claims, is read, and any
    // failure gives an empty name.
    const std::size_t first = idToken.find('.');
    const std::size_t second = idToken.find('.', first + 1);
    if (first == std::string::npos || second == std::string::npos) return {};
    std::string payload;
    if (!Pkce::decodeBase64Url(std::string_view(idToken).substr(first + 1, second - first - 1),
                               payload)) {
        return {};
    }
    // Parsing without exceptions: a payload that is not JSON gives a discarded value, which is not
    // an object.
    const json claims = json::parse(payload, nullptr, false);
    if (!claims.is_object()) return {};
    // The first non-empty claim in this order wins.
    for (const char* name : {"preferred_username", "email", "upn", "unique_name"}) {
        std::string value = text(claims, name);
        if (!value.empty()) return value;
    }
    return {};
}

// Temporary, since a malformed reply leaves the stored sign-in as it was.
OAuthStatus notAToken(const std::string& url, const std::string& why) {
    return OAuthStatus(
        OAuthStatus::Code::Temporary,
        "The identity provider at " + url + " sent a reply that is not usable (" + why + ")",
        "The next session tries again; if it goes on, check the token endpoint "
        "in the sign-in settings");
}

}  // namespace

void TokenClient::addClient(FormFields& fields) const {
    fields.emplace_back("client_id", provider_.clientId);
    // The secret is sent only when set, because a public client must not send one (see
    // AADSTS700025).
    if (!provider_.clientSecret.empty()) {
        fields.emplace_back("client_secret", provider_.clientSecret);
    }
}

OAuthStatus TokenClient::requestTokens(const char* what, FormFields fields, TokenSet& tokens,
                                       bool* slowDown) const {
    // Fields are taken by value, so the client's fields are added to this call's copy only.
    addClient(fields);
    HttpReply reply;
    // A post that failed to get any reply returns its own status unchanged.
    OAuthStatus sent = http_.postForm(provider_.tokenUrl, fields, reply);
    if (!sent) return sent;
    const std::string& url = provider_.tokenUrl;
    // The body is parsed before the status is looked at, because error replies are JSON too.
    const json body = json::parse(reply.body, nullptr, false);
    // Checked before the error member, so rate limits and server faults stay Temporary even when
    // the body names an OAuth2 error.
    if (reply.status == 429 || reply.status >= 500) {
        return OAuthStatus(OAuthStatus::Code::Temporary,
                           "The identity provider at " + url + " answered HTTP " +
                               std::to_string(reply.status) + " to " + what,
                           "The next session tries again");
    }
    if (reply.status != 200) {
        const std::string error = body.is_object() ? text(body, "error") : std::string();
        if (error.empty()) {
            return notAToken(url, "HTTP " + std::to_string(reply.status) + " without an error");
        }
        const std::string description = text(body, "error_description");
        // Only pollDevice passes slowDown; for other grants these two errors become NeedsSignIn
        // like any other.
        if (slowDown != nullptr && (error == "authorization_pending" || error == "slow_down")) {
            *slowDown = error == "slow_down";
            return OAuthStatus(OAuthStatus::Code::Pending, "The code has not been entered yet");
        }
        // The reason becomes e.g. "invalid_grant, AADSTS700082"; the description only steers the
        // advice.
        std::string reason = error;
        if (const long code = ProviderAdvice::aadstsCode(description)) {
            reason += ", AADSTS" + std::to_string(code);
        }
        // Only the error's name and number: a description may quote what was sent.
        return OAuthStatus(
            OAuthStatus::Code::NeedsSignIn,
            "The identity provider refused " + std::string(what) + " (" + reason + ")",
            ProviderAdvice::adviceFor(error, description));
    }
    if (!body.is_object()) return notAToken(url, "not JSON");
    TokenSet got;
    got.accessToken = text(body, "access_token");
    if (got.accessToken.empty()) return notAToken(url, "no access_token");
    got.refreshToken = text(body, "refresh_token");
    // A missing, unreadable, zero or negative lifetime becomes one hour.
    if (!number(body, "expires_in", got.expiresIn) || got.expiresIn <= 0) {
        got.expiresIn = 3600;  // RFC 6749 section 5.1: expires_in is only recommended
    }
    // The name is empty when no id_token came or it could not be read; keepSignIn then uses the
    // mailbox's name.
    got.accountName = accountFromIdToken(text(body, "id_token"));
    tokens = std::move(got);
    return {};
}

OAuthStatus TokenClient::exchangeCode(const std::string& code, const std::string& verifier,
                                      const std::string& redirectUri, TokenSet& tokens) const {
    return requestTokens("the sign-in code",
                         {{"grant_type", "authorization_code"},
                          {"code", code},
                          {"redirect_uri", redirectUri},
                          {"code_verifier", verifier}},
                         tokens);
}

OAuthStatus TokenClient::refresh(const std::string& refreshToken, TokenSet& tokens) const {
    // The refresh token goes back to the provider as it is; a new one, if sent, comes back in
    // `tokens`.
    FormFields fields = {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}};
    // Google wants no scope on a refresh; Microsoft needs it to keep the POP permission.
    if (provider_.kind != OAuthKind::Google) fields.emplace_back("scope", provider_.scope);
    return requestTokens("the refresh token", std::move(fields), tokens);
}

OAuthStatus TokenClient::clientCredentials(TokenSet& tokens) const {
    return requestTokens("the app's credentials",
                         {{"grant_type", "client_credentials"}, {"scope", provider_.scope}},
                         tokens);
}

// Without a device endpoint no request is made.
OAuthStatus TokenClient::startDevice(DeviceAuthorization& device) const {
    if (provider_.deviceUrl.empty()) {
        return OAuthStatus(OAuthStatus::Code::Invalid,
                           std::string(providerName(provider_.kind)) +
                               " has no device-code sign-in for this mailbox",
                           "Sign in through the browser instead");
    }
    FormFields fields = {{"scope", provider_.scope}};
    addClient(fields);
    HttpReply reply;
    OAuthStatus sent = http_.postForm(provider_.deviceUrl, fields, reply);
    if (!sent) return sent;
    const std::string& url = provider_.deviceUrl;
    const json body = json::parse(reply.body, nullptr, false);
    if (reply.status != 200) {
        const std::string error = body.is_object() ? text(body, "error") : std::string();
        // A non-200 with no OAuth2 error is Temporary here, as are 429 and 5xx even when they name
        // an error.
        if (error.empty() || reply.status == 429 || reply.status >= 500) {
            return OAuthStatus(OAuthStatus::Code::Temporary,
                               "The identity provider at " + url + " answered HTTP " +
                                   std::to_string(reply.status),
                               "Try again later");
        }
        return OAuthStatus(OAuthStatus::Code::NeedsSignIn,
                           "The identity provider refused the device sign-in (" + error + ")",
                           ProviderAdvice::adviceFor(error, text(body, "error_description")));
    }
    if (!body.is_object()) return notAToken(url, "not JSON");
    DeviceAuthorization got;
    got.deviceCode = text(body, "device_code");
    got.userCode = text(body, "user_code");
    got.verificationUri = text(body, "verification_uri");
    // verification_url is taken as another name for the same field.
    if (got.verificationUri.empty()) got.verificationUri = text(body, "verification_url");
    got.message = text(body, "message");
    if (got.deviceCode.empty() || got.userCode.empty() || got.verificationUri.empty()) {
        return notAToken(url, "no device_code, user_code or verification_uri");
    }
    std::int64_t value = 0;
    // expiresIn and interval keep their defaults (900 and 5) when missing or out of range; an
    // interval of 0 is accepted.
    if (number(body, "expires_in", value) && value > 0) got.expiresIn = value;
    if (number(body, "interval", value) && value >= 0) got.interval = value;
    device = std::move(got);
    return {};
}

OAuthStatus TokenClient::pollDevice(const DeviceAuthorization& device, TokenSet& tokens,
                                    bool& slowDown) const {
    // Reset first, so the caller sees slow_down only from this poll.
    slowDown = false;
    return requestTokens("the device sign-in",
                         {{"grant_type", kDeviceGrant}, {"device_code", device.deviceCode}}, tokens,
                         &slowDown);
}
