// Process-wide OpenSSL set-up, done once whichever thread asks first (OpenSSL 3 releases its own
// state at process exit, so no client ever cleans it up under another client's feet), and the
// socket BIO that the clients' TLS connections write through: it sends with MSG_NOSIGNAL, so a
// peer that went away cannot raise SIGPIPE, and it keeps the errno of a failed transfer for the
// client's error state. Thread-safe.
#pragma once

#include <openssl/bio.h>

namespace VqTlsLibrary {

// Initialises OpenSSL once per process. Returns false when that failed.
[[nodiscard]] bool initialise();

// A BIO over socket fd; *lastErrno receives the errno of each failed read or write (0 for an
// orderly end). The BIO does not close fd. Null on failure.
BIO* newSocketBio(int fd, int* lastErrno);

}  // namespace VqTlsLibrary
