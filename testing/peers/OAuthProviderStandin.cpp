#include "testing/peers/OAuthProviderStandin.h"

#include <curl/curl.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "testing/peers/LoopbackPorts.h"
#include "testing/peers/PeerFiles.h"

#ifndef VQ_PEER_FIXTURES_DIR
#error "VQ_PEER_FIXTURES_DIR must name testing/peers"
#endif

namespace {

size_t Append(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    // Returning the full byte count accepts the chunk; libcurl aborts the transfer when a write
    // callback returns less.
    return size * count;
}

// One request without following redirects: the status, the body and the Location header.
long Request(const std::string& url, const std::string* form, std::string* body,
             std::string* location) {
    CURL* curl = curl_easy_init();
    // A status of 0 means no answer, both here and when the transfer fails.
    if (curl == nullptr) return 0;
    std::string text;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // NOSIGNAL stops libcurl from using signals for its timeouts, which matters in a threaded test
    // process. The timeout caps the whole request at 20 s.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
    // Setting POSTFIELDS makes this a POST; with a null form it stays a GET. Redirects are not
    // followed, so a 302 is returned as is and its target is read from REDIRECT_URL.
    if (form != nullptr) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* redirect = nullptr;
        if (location != nullptr &&
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK &&
            redirect != nullptr) {
            *location = redirect;
        }
    }
    curl_easy_cleanup(curl);
    // The body is handed over even when the transfer failed, so it may be partial or empty.
    if (body != nullptr) *body = text;
    return status;
}

std::string Escape(const std::string& text) {
    // Percent-encodes a form value, for example "a b" becomes "a%20b". If encoding fails, the
    // result is an empty string.
    char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    std::string out = escaped != nullptr ? escaped : "";
    curl_free(escaped);
    return out;
}

}  // namespace

bool OAuthProviderStandin::Start(const std::string& folder) {
    const std::string log = folder + "/oauth-standin.log";
    const std::string script = std::string(VQ_PEER_FIXTURES_DIR) + "/oauth_provider_standin.py";
    if (!process.Start({"/usr/bin/python3", script}, log)) {
        error = "cannot start " + script;
        return false;
    }
    // The script prints its port on the first line once it listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls the log every 20 ms for up to 10 s, and stops early if the child exits.
    while (std::chrono::steady_clock::now() < deadline && process.Running()) {
        const std::string text = PeerFiles::Read(log);
        const size_t end = text.find('\n');
        if (end != std::string::npos) {
            port = static_cast<uint16_t>(std::stoi(text.substr(0, end)));
            // A port that does not answer within 5000 ms ends the wait and falls through to the
            // error and Stop.
            if (WaitForLoopbackPort(port, 5000)) return true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error = "the OAuth2 stand-in did not start listening; see " + log;
    process.Stop();
    return false;
}

std::string OAuthProviderStandin::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port);
}

bool OAuthProviderStandin::Control(const std::string& name, const std::string& form) const {
    // Any status other than 200, including 0 for no answer, reports failure.
    return Request(BaseUrl() + "/control/" + name, &form, nullptr, nullptr) == 200;
}

std::string OAuthProviderStandin::Get(const std::string& path) const {
    std::string body;
    Request(BaseUrl() + path, nullptr, &body, nullptr);
    return body;
}

bool OAuthProviderStandin::SetAccessLifetime(int seconds) {
    return Control("access-lifetime", "seconds=" + std::to_string(seconds));
}

bool OAuthProviderStandin::SetUser(const std::string& name) {
    return Control("user", "name=" + Escape(name));
}

bool OAuthProviderStandin::RevokeRefreshTokens(const std::string& user) {
    return Control("revoke", "user=" + Escape(user));
}

bool OAuthProviderStandin::FailNextWithMalformedJson() {
    return Control("fail-next", "what=malformed");
}

bool OAuthProviderStandin::FailNextWithStatus(int status, const std::string& error,
                                              const std::string& description) {
    // With status 400, error "invalid_grant" and no description, the form is
    // "what=status&status=400&error=invalid_grant&description=".
    return Control("fail-next", "what=status&status=" + std::to_string(status) + "&error=" +
                                    Escape(error) + "&description=" + Escape(description));
}

bool OAuthProviderStandin::ApproveDevice(const std::string& userCode) {
    return Control("approve-device", "user_code=" + Escape(userCode));
}

int OAuthProviderStandin::Count(const std::string& endpoint) const {
    // The non-throwing parse yields a discarded value on bad JSON, which is not an object, so the
    // count is 0.
    const nlohmann::json counts = nlohmann::json::parse(Get("/control/counts"), nullptr, false);
    if (!counts.is_object() || !counts.contains(endpoint)) return 0;
    return counts[endpoint].get<int>();
}

std::string OAuthProviderStandin::LastAuthorizeParameter(const std::string& name) const {
    const nlohmann::json query =
        nlohmann::json::parse(Get("/control/last-authorize"), nullptr, false);
    if (!query.is_object() || !query.contains(name)) return {};
    return query[name].get<std::string>();
}

std::vector<std::string> OAuthProviderStandin::Secrets() const {
    const nlohmann::json list = nlohmann::json::parse(Get("/control/secrets"), nullptr, false);
    std::vector<std::string> secrets;
    if (list.is_array()) {
        for (const auto& item : list) secrets.push_back(item.get<std::string>());
    }
    return secrets;
}

std::string OAuthProviderStandin::Authorize(const std::string& authorizationUrl) const {
    std::string location;
    // Only a 302 counts as the browser being sent back; any other status gives an empty string.
    if (Request(authorizationUrl, nullptr, nullptr, &location) != 302) return {};
    return location;
}

long OAuthProviderStandin::Visit(const std::string& url, std::string* body) {
    // Static, because it uses a full URL and no instance state.
    return Request(url, nullptr, body, nullptr);
}
