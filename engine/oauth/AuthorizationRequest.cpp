/*
 * Builds the provider's sign-in address, carrying the PKCE challenge and the state, and takes the
 * authorization code back from the redirect's query or from what the user pasted. codeFromPasted
 * accepts either a bare code or an address and passes an address's query to codeFromQuery.
 * codeFromQuery reports a provider error first, then checks the state against the one sent, then
 * requires a non-empty code.
 */
#include "engine/oauth/AuthorizationRequest.h"

#include <curl/curl.h>

#include "engine/oauth/HttpClient.h"
#include "engine/oauth/ProviderAdvice.h"

namespace {

// The decoded value of `name` in an application/x-www-form-urlencoded query; false when absent.
bool queryValue(std::string_view query, std::string_view name, std::string& value) {
    // Pairs are scanned in order and the first with the name wins; a pair without '=' gives an
    // empty value.
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) != name) continue;
        std::string raw(equals == std::string_view::npos ? std::string_view()
                                                         : pair.substr(equals + 1));
        for (char& c : raw) {
            // Plus becomes space before unescaping, so an encoded %2B still decodes to a literal
            // plus: "state=a+b%2Bc" yields "a b+c".
            if (c == '+') c = ' ';
        }
        int length = 0;
        char* decoded =
            curl_easy_unescape(nullptr, raw.data(), static_cast<int>(raw.size()), &length);
        if (decoded == nullptr) return false;
        // The length curl reports is used rather than a terminator, so decoded NUL bytes are kept.
        value.assign(decoded, static_cast<std::size_t>(length));
        curl_free(decoded);
        return true;
    }
    return false;
}

OAuthStatus invalid(std::string message, std::string advice) {
    return OAuthStatus(OAuthStatus::Code::Invalid, std::move(message), std::move(advice));
}

// Rejects control characters, the space, DEL, non-ASCII bytes and the empty string, so a bare code
// must be one token of visible ASCII.
bool isPrintableWord(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return false;
        }
    }
    return !text.empty();
}

// Strips spaces, tabs and line ends a paste may carry at either end.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string authorizationUrl(const OAuthProvider& provider, const AuthorizationRequest& request) {
    FormFields fields = {{"response_type", "code"},
                         {"client_id", provider.clientId},
                         {"redirect_uri", request.redirectUri},
                         {"scope", provider.scope},
                         {"state", request.state},
                         {"code_challenge", request.codeChallenge},
                         {"code_challenge_method", "S256"}};
    // Provider extras follow the standard fields, and login_hint is added only when one is given.
    for (const auto& extra : provider.authorizeExtras) fields.push_back(extra);
    if (!request.loginHint.empty()) fields.emplace_back("login_hint", request.loginHint);
    // The query is added as encoded here: curl's URL parser would re-case the escapes.
    const char separator = provider.authorizeUrl.find('?') == std::string::npos ? '?' : '&';
    return provider.authorizeUrl + separator + HttpClient::encodeForm(fields);
}

OAuthStatus codeFromQuery(std::string_view query, std::string_view expectedState,
                          std::string& code) {
    std::string error;
    // An error answer takes precedence over any code in the same query and becomes NeedsSignIn,
    // with advice chosen from the provider's error and description.
    if (queryValue(query, "error", error)) {
        std::string description;
        (void)queryValue(query, "error_description", description);
        return OAuthStatus(OAuthStatus::Code::NeedsSignIn,
                           "The identity provider refused the sign-in (" + error + ")",
                           ProviderAdvice::adviceFor(error, description));
    }
    std::string state;
    // A missing state is treated like a mismatched one.
    if (!queryValue(query, "state", state) || state != expectedState) {
        return invalid("The answer to the sign-in does not belong to it (its state differs)",
                       "Sign in again, and use the newest sign-in address only");
    }
    std::string got;
    if (!queryValue(query, "code", got) || got.empty()) {
        return invalid("The answer to the sign-in has no code",
                       "Paste the whole address the browser shows after the sign-in");
    }
    code = std::move(got);
    return {};
}

OAuthStatus codeFromPasted(std::string_view pasted, std::string_view expectedState,
                           std::string& code) {
    const std::string_view text = trimmed(pasted);
    // Any of "://", '?' or '=' makes the text an address; a bare "code=abc&state=s" therefore goes
    // through the state check too.
    const bool looksLikeAddress = text.find("://") != std::string_view::npos ||
                                  text.find('?') != std::string_view::npos ||
                                  text.find('=') != std::string_view::npos;
    if (!looksLikeAddress) {
        if (!isPrintableWord(text)) {
            return invalid("What was pasted is neither the address nor a code",
                           "Paste the whole address the browser shows after the sign-in");
        }
        code.assign(text);
        return {};
    }
    std::string_view query = text;
    const std::size_t question = text.find('?');
    if (question != std::string_view::npos) query = text.substr(question + 1);
    const std::size_t fragment = query.find('#');
    if (fragment != std::string_view::npos) query = query.substr(0, fragment);
    return codeFromQuery(query, expectedState, code);
}
