// MailboxServer: a mailbox's server text split into what the POP3 client connects to.
//
// The text is a host name, optionally followed by ":port", with the suffixes "/ssl" (TLS from the
// connect), "/tls" (STLS after the greeting) and "/novalidate-cert" (skip the certificate check,
// for servers with self-signed certificates) anywhere in it, in any case. A plain value; any
// thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct MailboxEntry;
struct ConfigRecord;

struct MailboxServer {
    static constexpr int kDefaultPort = 110;

    std::string host;         // lower-cased, at most 63 characters, without suffixes and port
    int port = kDefaultPort;  // 0 when the digits after ':' are missing or out of range
    std::string sslMode;      // "SSL", "TLS" or empty
    bool verifyCertificate = true;

    // Every "/novalidate-cert" is removed; then every "/ssl", and only when there was none,
    // every "/tls". The host ends at the first ':'; the port is read from the leading digits
    // after it when at least one character follows.
    static MailboxServer parse(std::string_view serverText);
};

// The office's domain marker: the tail, from its last '@' (else its last '#'), of the first
// distribution entry's receivedEmail, else of the mailbox's recipient; nothing when neither
// holds one of the two characters.
std::optional<std::string> domainMarker(const ConfigRecord& config, const MailboxEntry& mailbox);
