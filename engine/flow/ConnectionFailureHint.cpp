/*
 * Maps a failed connection to one line of advice prefixed "Hint: ", or to an empty string when
 * nothing fits. The client's start symptom is checked first; only when it names no case do the
 * error code checks for a failed lookup and a refused connection run. The mailbox version also
 * weighs the mailbox's sslMode and port, while the SMTP version weighs only the port.
 */
#include "engine/flow/ConnectionFailureHint.h"

#include "engine/config/MailboxServer.h"
#include "engine/flow/TlsPorts.h"
#include "protocol/VqProtocolClient.h"

namespace {

using Symptom = VqProtocolClient::StartSymptom;

// These are compared with client.ErrorCode(): one value for a refused connection and an inclusive
// range for a failed name lookup.
constexpr int kConnectionRefused = 10061;
constexpr int kFirstLookupError = 11001;
constexpr int kLastLookupError = 11004;

std::string hint(const std::string& text) {
    // An empty advice stays empty, so callers never get a bare "Hint: ".
    return text.empty() ? text : "Hint: " + text;
}

bool lookupFailed(const VqProtocolClient& client) {
    return client.ErrorCode() >= kFirstLookupError && client.ErrorCode() <= kLastLookupError;
}

std::string untrusted(const std::string& caFile) {
    // With no CA file configured, the advice is to add one; with a CA file, the advice names that
    // file as lacking the signing authority.
    if (caFile.empty()) {
        return "add the provider's CA with `ca_file`, or, only for a server you trust, use "
               "/novalidate-cert";
    }
    return "the CA file " + caFile +
           " does not hold the authority that signed this server's certificate: add the "
           "provider's CA to it, or, only for a server you trust, use /novalidate-cert";
}

constexpr const char* kUnreadableCaFile =
    "check `ca_file`: the file must be readable by the gateway and hold PEM certificates";

}  // namespace

std::string ConnectionFailureHint::forMailbox(const VqProtocolClient& client,
                                              const MailboxServer& server,
                                              const std::string& caFile) {
    // These are exact, case-sensitive matches; any other sslMode counts as neither and gets the
    // "add /ssl" wording below.
    const bool ssl = server.sslMode == "SSL";
    const bool stls = server.sslMode == "TLS";
    switch (client.startSymptom()) {
        case Symptom::kCaFileUnreadable:
            return hint(kUnreadableCaFile);
        case Symptom::kUntrustedCertificate:
            return hint(untrusted(caFile));
        case Symptom::kPlainTextToTls:
            return hint("the server does not speak TLS on this port: remove /ssl or use /tls");
        case Symptom::kTlsToPlainText:
            return hint(stls ? "this port expects TLS from the start: use /ssl instead of /tls"
                             : "this port expects TLS from the start: add /ssl");
        case Symptom::kSilentServer:
            if (ssl) return hint("the server does not answer TLS on this port: check the port");
            if (server.port == TlsPorts::kPop3s) {
                return hint(stls ? "this port expects TLS from the start: use /ssl instead of /tls"
                                 : "this port expects TLS from the start: add /ssl");
            }
            // With /tls on a port other than kPop3s there is no advice, and this returns ""
            // without reaching the error code checks.
            return hint(stls ? ""
                             : "the server sent no greeting: if this port expects TLS from "
                               "the start (as 995 does), add /ssl");
        case Symptom::kUnansweredConnect:
            return hint(
                "nothing answered at this address and port: check the server's name and "
                "port, and that no firewall drops the connection");
        case Symptom::kNone:
            break;
    }
    // The lookup range is inclusive at both ends.
    if (lookupFailed(client)) return hint("check the server's name");
    if (client.ErrorCode() == kConnectionRefused) {
        return hint(
            "no POP3 server listens on this port: check the server's name and port (110 "
            "for POP3 and /tls, 995 with /ssl)");
    }
    return "";
}

std::string ConnectionFailureHint::forSmtpServer(const VqProtocolClient& client, int port) {
    constexpr const char* kPlainPort = "give the office SMTP server's plain port (usually 25)";
    // kPlainTextToTls, kCaFileUnreadable and kUntrustedCertificate have no SMTP case and, like
    // kNone, fall through to the error code checks.
    switch (client.startSymptom()) {
        case Symptom::kTlsToPlainText:
            return hint(std::string("this port expects TLS from the start: ") + kPlainPort);
        case Symptom::kUnansweredConnect:
            return hint(
                "nothing answered at this address and port: check the SMTP server "
                "setting's name and port, and that no firewall drops the connection");
        case Symptom::kSilentServer:
            // A silent server on the kSubmissions port is taken to expect TLS from the start, the
            // same advice as kTlsToPlainText.
            if (port == TlsPorts::kSubmissions) {
                return hint(std::string("this port expects TLS from the start: ") + kPlainPort);
            }
            return hint(std::string("the server sent no greeting: if this port expects TLS from "
                                    "the start, ") +
                        kPlainPort);
        default:
            break;
    }
    if (lookupFailed(client)) return hint("check the SMTP server's name");
    if (client.ErrorCode() == kConnectionRefused) {
        return hint(
            "no SMTP server listens on this port: check that the office SMTP server runs "
            "and the SMTP server setting's name and port");
    }
    return "";
}
