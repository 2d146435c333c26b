/*
 * Sends one alert mail to the postmaster over a new SMTP session. The steps run in a fixed order:
 * connect, EHLO (HELO after a 5xx), an empty sender, the one recipient, DATA, the text, then QUIT.
 * The first step whose reply is not 2xx or 3xx ends the session. That step's name and the server's
 * reply, or the connection failure reason, are left in `why`.
 */
#include "engine/health/AlertMailer.h"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "engine/flow/ActiveConnection.h"

#include "protocol/VqSmtpClient.h"

namespace {

std::string hostName() {
    char name[256] = {};
    // With a zeroed buffer and one byte held back, the name always ends in a NUL, even when cut;
    // on failure "localhost" is used.
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// The message with CR LF line ends and a header of its own.
std::string messageText(const AlertMail& mail) {
    std::string text = "From: VelquorinMail <postmaster@" + hostName() + ">\r\n";
    text += "To: <" + mail.postmaster + ">\r\n";
    text += "Subject: " + mail.subject + "\r\n";
    text += "Auto-Submitted: auto-generated\r\n";
    text += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    // Every LF becomes CR LF and every CR is dropped, so both "a\nb" and "a\r\nb" give "a\r\nb".
    for (char c : mail.body) {
        if (c == '\n')
            text += "\r\n";
        else if (c != '\r')
            text += c;
    }
    return text;
}

bool accepted(int code) {
    return code >= 200 && code <= 399;
}

std::string replyOf(const VqSmtpClient& client, std::string_view step) {
    std::string reason(step);
    const VqString& response = client.Response();
    // A nonzero code means the server's reply line is available; its trailing CR and LF are
    // removed.
    if (client.ReplyCode() != 0) {
        std::string line(response.data(), response.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return reason + ": " + line;
    }
    const std::string why = client.connectionFailureReason();
    return reason + ": " + (why.empty() ? "no reply" : why);
}

}  // namespace

bool sendAlertMail(const AlertMail& mail, std::string& why) {
    VqSmtpClient client;
    std::optional<ActiveConnection::Attachment> attachment;
    // The client is attached to the connection only when one is given, for as long as this call
    // lasts.
    if (mail.connection) attachment.emplace(*mail.connection, client);
    const int greeting =
        client.Open(mail.smtpHost.c_str(), static_cast<uint16_t>(mail.smtpPort), nullptr);
    // QUIT is tried, then the socket is closed if still open; the lambda returns false so each
    // failing step can return it directly.
    auto fail = [&](std::string_view step) {
        why = replyOf(client, step);
        if (client.IsOpen()) {
            (void)client.Quit();
            if (client.IsOpen()) client.Close();
        }
        return false;
    };
    if (!accepted(greeting)) return fail("connection");
    int greeted = client.Ehlo();
    // Any code of 500 or more, not only 5xx, leads to HELO.
    if (greeted >= 500) greeted = client.Helo();
    if (!accepted(greeted)) return fail("EHLO");
    if (!accepted(client.MailFrom(""))) return fail("MAIL FROM");
    if (!accepted(client.RcptTo(mail.postmaster))) return fail("RCPT TO");
    if (!accepted(client.Data())) return fail("DATA");
    const std::string text = messageText(mail);
    if (!accepted(client.SendData(text.data(), static_cast<int>(text.size())))) {
        return fail("end of data");
    }
    (void)client.Quit();
    if (client.IsOpen()) client.Close();
    return true;
}
