// The real servers of peers_tests, started once for the whole executable (a GoogleTest
// Environment) and stopped, and waited for, at its end: a test CA, Dovecot with the users below,
// smtp-sink, and two recording receivers (a plain one that refuses single recipients, and one
// with STARTTLS and AUTH). Test thread only.
#pragma once

#include "testing/peers/DovecotServer.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/SmtpRecorderServer.h"
#include "testing/peers/SmtpSinkServer.h"
#include "testing/peers/TestCertificateAuthority.h"

struct PeerServers {
    PeerFolder folder;
    TestCertificateAuthority authority;
    DovecotServer dovecot;
    SmtpSinkServer sink;
    SmtpRecorderServer recorder;     // plain; faults on the three recipients below
    SmtpRecorderServer tlsRecorder;  // STARTTLS and AUTH for kSmtpUser
};

inline constexpr const char* kRefusedRecipient = "nobody@example.org";  // 550
inline constexpr const char* kTempfailRecipient = "later@example.org";  // 451
inline constexpr const char* kDropRecipient = "hangup@example.org";     // connection closed
inline constexpr const char* kSmtpUser = "relay";
inline constexpr const char* kSmtpPassword = "relay secret";

// The servers; valid while the tests run (the environment asserts they started).
PeerServers& Peers();
