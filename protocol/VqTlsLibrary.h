// Process-wide OpenSSL set-up, done once whichever thread asks first (OpenSSL 3 releases its own
// state at process exit, so no client ever cleans it up under another client's feet), and the
// socket BIO that the clients' TLS connections write through: it sends with MSG_NOSIGNAL, so a
// peer that went away cannot raise SIGPIPE, and it keeps the errno of a failed transfer for the
// client's error state; it waits for the socket through the client's transfer timer, so a TLS
// connection keeps the same time limits as a plain one. Thread-safe.
#pragma once

#include "protocol/VqTransferTimer.h"

#include <openssl/bio.h>

#include <string>

namespace VqTlsLibrary {

// Initialises OpenSSL once per process. Returns false when that failed.
[[nodiscard]] bool initialise();

// A BIO over socket fd whose reads and writes wait through `timer`; *lastErrno receives the errno
// of each failed read or write (0 for an orderly end; ETIMEDOUT when a limit of the timer struck).
// The first few bytes read are appended to *firstBytes (when not null), so that a failed handshake
// can tell what the server sent instead of TLS. The BIO does not close fd; fd, lastErrno, timer
// and firstBytes must outlive it. Null on failure.
BIO* newSocketBio(int fd, int* lastErrno, VqTransferTimer* timer,
                  std::string* firstBytes = nullptr);

// How many of the first bytes a connection keeps for telling TLS from plain text.
inline constexpr std::size_t kFirstBytesKept = 8;

}  // namespace VqTlsLibrary
