#include "protocol/VqSmtpClient.h"

#include "protocol/VqBase64.h"
#include "protocol/VqDotStuffer.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

constexpr size_t kArgumentLimit = 992;
constexpr size_t kAuthLoginLimit = 765;

// The code at the start of a reply line: its leading digits, 0 when there are none.
int LeadingNumber(const char* line, int length) {
    int value = 0;
    for (int i = 0; i < length && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

}  // namespace

int VqSmtpClient::Open(const char* server, uint16_t port, const char* secureMode) {
    replyCode = 0;
    response.clear();
    if (VqProtocolClient::Open(server, port, secureMode) == 0) {
        reader.Reset();
        ReadReply();
    }
    return replyCode;
}

void VqSmtpClient::BeginCommand(Command command, std::string_view text) {
    replyCode = 0;
    response.clear();
    lastCommand = command;
    sendBuffer.Begin(text);
}

int VqSmtpClient::Execute() {
    if (sendBuffer.Refused()) {
        ClearError();
        RecordError(kErrorBadParameter, 0);
        return replyCode;
    }
    sendBuffer.End();
    if (Send(sendBuffer.Data(), sendBuffer.Length()) != sendBuffer.Length()) return replyCode;
    ReadReply();
    return replyCode;
}

void VqSmtpClient::ReadReply() {
    replyCode = 0;
    const char* line;
    int length;
    for (;;) {
        if (reader.ReadLine(*this, line, length) != 0) return;
        response.append(line, static_cast<VqString::size_type>(length));
        const bool continued = length > 3 && line[3] == '-';
        const int code = LeadingNumber(line, length);
        // A line longer than the buffer arrives in pieces; its tail belongs to this line.
        while (!reader.PieceEndsLine()) {
            if (reader.ReadLine(*this, line, length) != 0) return;
            response.append(line, static_cast<VqString::size_type>(length));
        }
        if (!continued) {
            replyCode = code;
            return;
        }
    }
}

int VqSmtpClient::CommandWithArgument(Command command, std::string_view text,
                                      std::string_view argument, std::string_view tail) {
    BeginCommand(command, text);
    sendBuffer.AppendArgument(argument, kArgumentLimit);
    sendBuffer.Append(tail);
    return Execute();
}

int VqSmtpClient::Ehlo() {
    char name[1024] = {};
    std::string host;
    if (gethostname(name, sizeof name - 1) == 0) host = name;
    // Without a usable name RFC 5321 section 4.1.4 asks for the address literal.
    if (host.empty() || !VqCommandLine::IsSafeArgument(host) ||
        host.find(' ') != std::string::npos) {
        host = LocalAddressLiteral();
    }
    return CommandWithArgument(kEhlo, "EHLO ", host, "");
}

int VqSmtpClient::MailFrom(std::string_view address) {
    return CommandWithArgument(kMailFrom, "MAIL FROM:<", address, ">");
}

int VqSmtpClient::RcptTo(std::string_view address) {
    return CommandWithArgument(kRcptTo, "RCPT TO:<", address, ">");
}

int VqSmtpClient::Data() {
    BeginCommand(kData, "DATA");
    return Execute();
}

int VqSmtpClient::Rset() {
    BeginCommand(kRset, "RSET");
    return Execute();
}

int VqSmtpClient::SendFrom(std::string_view address) {
    return CommandWithArgument(kSendFrom, "SEND FROM:<", address, ">");
}

int VqSmtpClient::SomlFrom(std::string_view address) {
    return CommandWithArgument(kSomlFrom, "SOML FROM:<", address, ">");
}

int VqSmtpClient::SamlFrom(std::string_view address) {
    return CommandWithArgument(kSamlFrom, "SAML FROM:<", address, ">");
}

int VqSmtpClient::Vrfy(std::string_view text) {
    return CommandWithArgument(kVrfy, "VRFY ", text, "");
}

int VqSmtpClient::Expn(std::string_view text) {
    return CommandWithArgument(kExpn, "EXPN ", text, "");
}

int VqSmtpClient::Help() {
    BeginCommand(kHelp, "HELP");
    return Execute();
}

int VqSmtpClient::Help(std::string_view text) {
    return CommandWithArgument(kHelp, "HELP ", text, "");
}

int VqSmtpClient::Noop() {
    BeginCommand(kNoop, "NOOP");
    return Execute();
}

int VqSmtpClient::Quit() {
    BeginCommand(kQuit, "QUIT");
    return Execute();
}

int VqSmtpClient::Turn() {
    BeginCommand(kTurn, "TURN");
    return Execute();
}

int VqSmtpClient::AuthPlain(std::string_view user, std::string_view password) {
    BeginCommand(kAuth, "AUTH PLAIN ");
    std::string message;
    message.reserve(user.size() + password.size() + 2);
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    const std::string encoded = VqBase64Encode(message);
    // A cut credential could only fail; refuse it instead of sending it.
    if (encoded.size() > kArgumentLimit) {
        sendBuffer.Refuse();
    } else {
        sendBuffer.Append(encoded);
    }
    return Execute();
}

int VqSmtpClient::AuthLogin(std::string_view user, std::string_view password) {
    BeginCommand(kAuth, "AUTH LOGIN");
    if (user.size() > kAuthLoginLimit || password.size() > kAuthLoginLimit) {
        sendBuffer.Refuse();
        return Execute();
    }
    for (std::string_view secret : {user, password}) {
        if (Execute() / 100 != 3) return replyCode;
        BeginCommand(kAuth, VqBase64Encode(secret));
    }
    return Execute();
}

int VqSmtpClient::StartTls() {
    BeginCommand(kStartTls, "STARTTLS");
    if (Execute() / 100 != 2) return replyCode;
    // Bytes that came before the handshake are not protected by it (RFC 3207 section 6).
    reader.Reset();
    replyCode = StartSsl();
    if (replyCode != 0) RecordError(kErrorSslStart, kOperationConnect);
    return replyCode;
}

int VqSmtpClient::SendData(const VqString& body) {
    return SendData(body.data(), static_cast<int>(body.length()));
}

int VqSmtpClient::SendData(const char* data, int length) {
    replyCode = 0;
    response.clear();
    VqDotStuffer stuffer;
    int position = 0;
    while (position < length) {
        const size_t piece = static_cast<size_t>(std::min(kPieceSize, length - position));
        const char* start = data + position;
        if (!stuffer.NeedsStuffing(start, piece)) {
            if (Send(start, static_cast<int>(piece)) != static_cast<int>(piece)) return 0;
            stuffer.Pass(start, piece);
            position += static_cast<int>(piece);
            continue;
        }
        size_t produced = 0;
        const size_t consumed =
            stuffer.Stage(start, piece, sendBuffer.Buffer(), kPieceSize, produced);
        if (Send(sendBuffer.Buffer(), static_cast<int>(produced)) != static_cast<int>(produced)) {
            return 0;
        }
        position += static_cast<int>(consumed);
    }
    if (stuffer.EndsWithLineEnd()) {
        Send(".\r\n", 3);
    } else {
        Send("\r\n.\r\n", 5);
    }
    ReadReply();
    return replyCode;
}
