// The real servers of flow_tests, started once for the whole executable and stopped (and waited
// for) at its end: a test CA, Dovecot (which refuses LAST, as shipped), two recording SMTP
// receivers with faults on three recipients (the second offers PIPELINING), and two smtp-sink
// receivers answering 451, one to every RCPT and one at the end of DATA. Test thread only.
#pragma once

#include <string>

#include "testing/peers/DovecotServer.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/SmtpRecorderServer.h"
#include "testing/peers/SmtpSinkServer.h"
#include "testing/peers/TestCertificateAuthority.h"

struct FlowServers {
    PeerFolder folder;
    TestCertificateAuthority authority;
    DovecotServer dovecot;
    SmtpRecorderServer recorder;
    SmtpRecorderServer pipeliningRecorder;
    SmtpSinkServer tempfailRcpt;
    SmtpSinkServer tempfailData;
};

inline constexpr const char* kRefusedRecipient = "REFUSED@LAN.EXAMPLE";  // 550
inline constexpr const char* kTempfailRecipient = "LATER@LAN.EXAMPLE";   // 451
inline constexpr const char* kDropRecipient = "HANGUP@LAN.EXAMPLE";      // connection closed

FlowServers& Servers();

// A Dovecot user of its own for each call, with the password "pw".
std::string FreshPopUser();
