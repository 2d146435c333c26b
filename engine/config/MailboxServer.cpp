/*
 * Turns a mailbox's server text into a host, port, TLS mode and certificate flag by stripping
 * suffixes from a lower-cased copy, and finds an office's domain marker from the first
 * distribution entry or else the mailbox's recipient.
 */
#include "engine/config/MailboxServer.h"

#include "engine/config/ConfigRecord.h"
#include "engine/text/AsciiCase.h"

namespace {

// Removes every occurrence of `part`; true when there was one.
bool removeAll(std::string& text, std::string_view part) {
    bool removed = false;
    // Each search starts again where the last match was erased, so every later occurrence is found
    // and removed in turn.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
        removed = true;
    }
    return removed;
}

std::optional<std::string> tailFrom(std::string_view text) {
    std::size_t at = text.rfind('@');
    if (at == std::string_view::npos) at = text.rfind('#');
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(at));
}

}  // namespace

MailboxServer MailboxServer::parse(std::string_view serverText) {
    MailboxServer server;
    std::string text = AsciiCase::lower(serverText);
    if (removeAll(text, "/novalidate-cert")) server.verifyCertificate = false;
    if (removeAll(text, "/ssl")) {
        server.sslMode = "SSL";
    } else if (removeAll(text, "/tls")) {
        server.sslMode = "TLS";
    }
    // The text is cut to 63 characters before the port is read, so a port past the 63rd character
    // is lost.
    if (text.size() > 63) text.resize(63);
    std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        if (colon + 1 < text.size()) {
            long port = 0;
            // Only the leading digits count: "host:995/x" gives 995, "host:x" gives 0, and
            // "host:99999" stops once past 65535 and gives 0; a bare trailing ':' leaves 110.
            for (std::size_t i = colon + 1; i < text.size() && text[i] >= '0' && text[i] <= '9';
                 ++i) {
                port = port * 10 + (text[i] - '0');
                if (port > 65535) break;
            }
            server.port = port > 65535 ? 0 : static_cast<int>(port);
        }
        text.resize(colon);
    }
    server.host = std::move(text);
    return server;
}

std::optional<std::string> domainMarker(const ConfigRecord& config, const MailboxEntry& mailbox) {
    if (auto marker = tailFrom(config.distributionEntry(0).receivedEmail.view())) return marker;
    return tailFrom(mailbox.recipient.view());
}
