// SandboxServers: the sandbox's real servers on 127.0.0.1: a throw-away certificate authority,
// Dovecot (POP3 with STLS, and POP3S) with one mailbox per sandbox mailbox, and Postfix's
// smtp-sink keeping every message it receives, with its envelope, in a folder. The servers are
// the shared real-server fixtures (testing/peers/). Used by one thread; Stop() ends and waits for
// every server.
#pragma once

#include <string>
#include <vector>

#include "sandbox/SandboxConfig.h"
#include "sandbox/SandboxSamples.h"
#include "testing/peers/DovecotServer.h"
#include "testing/peers/SmtpSinkServer.h"
#include "testing/peers/TestCertificateAuthority.h"

class SandboxServers {
public:
    ~SandboxServers() { Stop(); }

    // Starts everything below `folder` (which must exist and be reachable by the "mail" user),
    // adds the mailboxes and places the samples. False with Error() set on failure.
    bool Start(const std::string& folder, const std::vector<SandboxMailbox>& mailboxes,
               const SandboxSamples& samples);
    // The receiver first, so nothing is accepted from a gateway that is still being stopped
    // after Dovecot is gone. Safe to call twice.
    void Stop();

    uint16_t Pop3Port() const { return dovecot.Pop3Port(); }
    uint16_t Pop3sPort() const { return dovecot.Pop3sPort(); }
    uint16_t SmtpPort() const { return sink.Port(); }
    // Where smtp-sink writes each received message.
    std::string ReceivedFolder() const { return receivedFolder; }
    std::vector<ReceivedMessage> Received() const { return sink.Messages(); }
    const std::string& Error() const { return error; }

private:
    TestCertificateAuthority authority;
    DovecotServer dovecot;
    SmtpSinkServer sink;
    std::string receivedFolder;
    std::string error;
};
