/*
 * Sends OAuth2 form POSTs through libcurl: postForm encodes the fields with encodeForm, sets up
 * one easy handle with fixed options and a capped body collector, performs the request and copies
 * the HTTP status. Both entry points first make sure libcurl's global set-up has run.
 */
#include "engine/oauth/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

void setUpCurlOnce() {
    static std::once_flag once;
    // curl_global_init is not thread-safe, so call_once runs it a single time however many threads
    // arrive.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
    std::string* text;
    bool tooLong = false;
};

// libcurl write callback. Returning fewer bytes than given makes libcurl abort with a write error,
// and tooLong tells postForm that the cap ended it. With 1,048,000 bytes kept, a 1,000-byte chunk
// would make 1,049,000, over 1,048,576, so it stops.
size_t appendBody(char* data, size_t size, size_t count, void* userData) {
    auto* body = static_cast<Body*>(userData);
    const size_t bytes = size * count;
    if (body->text->size() + bytes > HttpClient::kMaxReplyBytes) {
        body->tooLong = true;
        return 0;  // ends the transfer
    }
    body->text->append(data, bytes);
    return bytes;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string HttpClient::encodeForm(const FormFields& fields) {
    setUpCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    std::string form;
    for (const auto& [name, value] : fields) {
        if (!form.empty()) form.push_back('&');
        // curl_easy_escape percent-encodes all but unreserved characters, so a space becomes %20,
        // not +: {"scope","a b"} gives "scope=a%20b", and pairs are joined with &.
        for (const std::string* part : {&name, &value}) {
            char* escaped =
                curl_easy_escape(curl.get(), part->data(), static_cast<int>(part->size()));
            if (escaped != nullptr) form.append(escaped);
            curl_free(escaped);
            if (part == &name) form.push_back('=');
        }
    }
    return form;
}

OAuthStatus HttpClient::postForm(const std::string& url, const FormFields& fields,
                                 HttpReply& reply) const {
    setUpCurlOnce();
    // Reset first so a failed request hands back status 0 and an empty body.
    reply = HttpReply{};
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return OAuthStatus(OAuthStatus::Code::Temporary, "Cannot start an HTTP request");
    const std::string form = encodeForm(fields);
    // Refresh tokens run to a few KB; no "Expect: 100-continue" pause before such a body.
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(curl_slist_append(nullptr, "Accept: application/json"), "Expect:"));
    Body body{&reply.body};
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl reads form without copying it, so the local must live until curl_easy_perform
    // returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "VelquorinMail");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts_.total.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode result = curl_easy_perform(c);
    if (body.tooLong) {
        return OAuthStatus(OAuthStatus::Code::Temporary,
                           "The identity provider at " + url + " sent a reply over 1 MB");
    }
    if (result != CURLE_OK) {
        // Uses libcurl's detailed text when it filled the buffer, otherwise the generic text for
        // the result code.
        const std::string why = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
        return OAuthStatus(OAuthStatus::Code::Temporary,
                           "Cannot reach the identity provider at " + url + ": " + why,
                           "Check the network and the provider's address; the next session "
                           "tries again");
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    return {};
}
