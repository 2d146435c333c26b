// HttpClient: the form POST of the OAuth2 requests, on libcurl.
//
// One request at a time per object; objects on different threads are independent (libcurl's
// global set-up is done once per process). Certificates are checked against the system's trust
// store, only http and https are spoken, redirects are not followed, and a reply body over
// kMaxReplyBytes ends the request. A failure to get any reply (no connection, a time-out, a TLS
// failure) is Temporary, with libcurl's text; a reply of any status is handed back as it is.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/oauth/OAuthStatus.h"

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    long status = 0;
    std::string body;
};

class HttpClient {
public:
    static constexpr std::size_t kMaxReplyBytes = 1 << 20;

    struct Timeouts {
        std::chrono::milliseconds connect{10000};
        std::chrono::milliseconds total{30000};
    };

    HttpClient() = default;
    explicit HttpClient(Timeouts timeouts) : timeouts_(timeouts) {}

    // POSTs `fields` as application/x-www-form-urlencoded to `url`.
    OAuthStatus postForm(const std::string& url, const FormFields& fields, HttpReply& reply) const;

    // `fields` in application/x-www-form-urlencoded form (also a URL's query).
    static std::string encodeForm(const FormFields& fields);

private:
    Timeouts timeouts_;
};
