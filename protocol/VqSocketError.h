// Translation of POSIX error numbers and name-lookup results into the Winsock numbering that the
// protocol clients' error tables are keyed by. Pure functions; callable from any thread.
#pragma once

namespace VqSocketError {

// errno value (ECONNREFUSED, ETIMEDOUT, ...) to a Winsock number (10061, 10060, ...). A receive
// that runs into SO_RCVTIMEO fails with EAGAIN/EWOULDBLOCK, which becomes 10060 (time-out) as
// on Windows. Numbers without a counterpart map to 10022 ("Invalid argument") so that a caller
// still sees a failure.
int fromErrno(int err);

// getaddrinfo result (EAI_*) to 11001..11004; EAI_SYSTEM uses `err` (the errno at that time).
int fromLookup(int eai, int err);

}  // namespace VqSocketError
