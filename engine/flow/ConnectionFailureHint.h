// ConnectionFailureHint: what to tell the admin, beyond the error's own words, when a connection
// to a server fails at its start: the fix for the mistakes a new configuration often holds (a TLS
// port without "/ssl", "/ssl" on a plain port, a certificate from an authority the gateway does
// not know, a CA file it cannot read, a mistyped name or port), in the words of the settings.
//
// Each function reads the failed client's error state and returns the line to log after the
// specified failure line and the reason line, "Hint: ..."; empty when nothing is recognised.
// Pure functions; called by the worker that owns the client.
#pragma once

#include <string>

struct MailboxServer;
class VqProtocolClient;

namespace ConnectionFailureHint {

// A POP3 mailbox's connection: `server` is its server text split up, `caFile` the CA file its
// TLS check used (empty: the system's authorities alone).
std::string forMailbox(const VqProtocolClient& client, const MailboxServer& server,
                       const std::string& caFile);

// The office SMTP server's connection, always plain, to `port`.
std::string forSmtpServer(const VqProtocolClient& client, int port);

}  // namespace ConnectionFailureHint
