// AlertMailer: sends one alert or "recovered" mail to the postmaster through the office SMTP
// server, the server the upload delivers to, with the same protocol client.
//
// The mail has the null reverse path (MAIL FROM:<>), as a notice from the system itself, so that
// a refusal never bounces back into a loop (RFC 5321 section 4.5.5). Called by HealthRecorder on
// a worker thread; blocks for at most the client's time-outs.
#pragma once

#include <string>

class ActiveConnection;

struct AlertMail {
    std::string smtpHost;
    int smtpPort = 25;
    std::string postmaster;
    std::string subject;
    std::string body;  // lines ending in LF
    // The calling worker's connection, so that the stop time-out can abort a mail held up by a
    // silent server; none when null.
    ActiveConnection* connection = nullptr;
};

// True when the server accepted the mail at the end of DATA; otherwise false and `why` says
// what failed ("RCPT TO: 550 ...", "Connection refused", ...).
bool sendAlertMail(const AlertMail& mail, std::string& why);
