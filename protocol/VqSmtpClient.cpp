#include "protocol/VqSmtpClient.h"

#include "protocol/VqBase64.h"
#include "protocol/VqDotStuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

constexpr size_t kArgumentLimit = 992;
constexpr size_t kAuthLoginLimit = 765;

// The code at the start of a reply line: its leading digits, 0 when there are none.
int leadingNumber(const char* line, int length) {
    int value = 0;
    for (int i = 0; i < length && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

}  // namespace

int VqSmtpClient::Open(const char* server, uint16_t port, const char* secureMode) {
    response_.clear();
    sendNextAhead_ = false;
    owedReplies_ = 0;
    replyCode_ = openAndReadGreeting(server, port, secureMode, response_);
    return replyCode_;
}

VqCommandClient::ReplyLine VqSmtpClient::classifyReplyLine(const char* line, int length) const {
    const bool continued = length > 3 && line[3] == '-';
    return {leadingNumber(line, length), !continued};
}

VqCommandLine& VqSmtpClient::beginCommand(Command command, std::string_view text) {
    replyCode_ = 0;
    response_.clear();
    return composeCommand(command, text);
}

bool VqSmtpClient::takeSendAhead() {
    const bool ahead = sendNextAhead_;
    sendNextAhead_ = false;
    return ahead;
}

bool VqSmtpClient::dropOwedReplies() {
    VqString dropped;
    for (; owedReplies_ > 0; --owedReplies_) {
        dropped.clear();
        startReplyDeadline(0);
        if (readReply(dropped) == 0) {
            owedReplies_ = 0;
            return false;
        }
    }
    return true;
}

int VqSmtpClient::execute() {
    if (takeSendAhead()) {
        holdSends(true);
        if (!sendOnly()) return 0;
        ++owedReplies_;
        return 1;
    }
    holdSends(false);
    if (!dropOwedReplies()) return 0;
    replyCode_ = exchange(response_);
    return replyCode_;
}

int VqSmtpClient::ReadReply() {
    replyCode_ = 0;
    response_.clear();
    if (owedReplies_ == 0) return 0;
    holdSends(false);
    --owedReplies_;
    startReplyDeadline(0);
    replyCode_ = readReply(response_);
    if (replyCode_ == 0) owedReplies_ = 0;  // the connection failed: nothing more comes
    return replyCode_;
}

bool VqSmtpClient::ReplyOffers(std::string_view keyword) const {
    std::string_view reply(response_.data(), response_.length());
    while (!reply.empty()) {
        std::size_t end = reply.find('\n');
        if (end == std::string_view::npos) end = reply.size();
        std::string_view line = reply.substr(0, end);
        reply.remove_prefix(std::min(end + 1, reply.size()));
        if (line.size() < 4) continue;
        line.remove_prefix(4);  // "250-" or "250 "
        const std::size_t wordEnd = std::min(line.find_first_of(" \r"), line.size());
        const std::string_view word = line.substr(0, wordEnd);
        if (word.size() == keyword.size() &&
            std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) ==
                       std::toupper(static_cast<unsigned char>(b));
            })) {
            return true;
        }
    }
    return false;
}

int VqSmtpClient::commandWithArgument(Command command, std::string_view text,
                                      std::string_view argument, std::string_view tail) {
    VqCommandLine& line = beginCommand(command, text);
    line.appendArgument(argument, kArgumentLimit);
    line.append(tail);
    return execute();
}

std::string VqSmtpClient::clientName() const {
    char name[1024] = {};
    std::string host;
    if (gethostname(name, sizeof name - 1) == 0) host = name;
    // Without a usable name RFC 5321 section 4.1.4 asks for the address literal.
    if (host.empty() || !VqCommandLine::isSafeArgument(host) ||
        host.find(' ') != std::string::npos) {
        host = localAddressLiteral();
    }
    return host;
}

int VqSmtpClient::Ehlo() {
    return commandWithArgument(kEhlo, "EHLO ", clientName(), "");
}

int VqSmtpClient::Helo() {
    return commandWithArgument(kEhlo, "HELO ", clientName(), "");
}

int VqSmtpClient::MailFrom(std::string_view address) {
    return commandWithArgument(kMailFrom, "MAIL FROM:<", address, ">");
}

int VqSmtpClient::RcptTo(std::string_view address) {
    return commandWithArgument(kRcptTo, "RCPT TO:<", address, ">");
}

int VqSmtpClient::Data() {
    beginCommand(kData, "DATA");
    return execute();
}

int VqSmtpClient::Rset() {
    beginCommand(kRset, "RSET");
    return execute();
}

int VqSmtpClient::SendFrom(std::string_view address) {
    return commandWithArgument(kSendFrom, "SEND FROM:<", address, ">");
}

int VqSmtpClient::SomlFrom(std::string_view address) {
    return commandWithArgument(kSomlFrom, "SOML FROM:<", address, ">");
}

int VqSmtpClient::SamlFrom(std::string_view address) {
    return commandWithArgument(kSamlFrom, "SAML FROM:<", address, ">");
}

int VqSmtpClient::Vrfy(std::string_view text) {
    return commandWithArgument(kVrfy, "VRFY ", text, "");
}

int VqSmtpClient::Expn(std::string_view text) {
    return commandWithArgument(kExpn, "EXPN ", text, "");
}

int VqSmtpClient::Help() {
    beginCommand(kHelp, "HELP");
    return execute();
}

int VqSmtpClient::Help(std::string_view text) {
    return commandWithArgument(kHelp, "HELP ", text, "");
}

int VqSmtpClient::Noop() {
    beginCommand(kNoop, "NOOP");
    return execute();
}

int VqSmtpClient::Quit() {
    beginCommand(kQuit, "QUIT");
    return execute();
}

int VqSmtpClient::Turn() {
    beginCommand(kTurn, "TURN");
    return execute();
}

int VqSmtpClient::AuthPlain(std::string_view user, std::string_view password) {
    VqCommandLine& line = beginCommand(kAuth, "AUTH PLAIN ");
    std::string message;
    message.reserve(user.size() + password.size() + 2);
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    const std::string encoded = VqBase64::encode(message);
    // A cut credential could only fail; refuse it instead of sending it.
    if (encoded.size() > kArgumentLimit) {
        line.refuse();
    } else {
        line.append(encoded);
    }
    return execute();
}

int VqSmtpClient::AuthLogin(std::string_view user, std::string_view password) {
    VqCommandLine& line = beginCommand(kAuth, "AUTH LOGIN");
    if (user.size() > kAuthLoginLimit || password.size() > kAuthLoginLimit) {
        line.refuse();
        return execute();
    }
    for (std::string_view secret : {user, password}) {
        if (execute() / 100 != 3) return replyCode_;
        beginCommand(kAuth, VqBase64::encode(secret));
    }
    return execute();
}

int VqSmtpClient::StartTls() {
    beginCommand(kStartTls, "STARTTLS");
    if (execute() / 100 != 2) return replyCode_;
    replyCode_ = switchToTls();
    return replyCode_;
}

int VqSmtpClient::SendData(const VqString& body) {
    return SendData(body.data(), static_cast<int>(body.length()));
}

int VqSmtpClient::SendData(const char* data, int length) {
    bool given = false;
    return SendData([&]() -> std::string_view {
        if (given) return {};
        given = true;
        return std::string_view(data, static_cast<size_t>(std::max(length, 0)));
    });
}

bool VqSmtpClient::sendStuffed(VqDotStuffer& stuffer, std::string_view body) {
    const int length = static_cast<int>(body.size());
    const char* data = body.data();
    int position = 0;
    while (position < length) {
        const size_t piece = static_cast<size_t>(std::min(kPieceSize, length - position));
        const char* start = data + position;
        if (!stuffer.needsStuffing(start, piece)) {
            if (Send(start, static_cast<int>(piece)) != static_cast<int>(piece)) return false;
            stuffer.pass(start, piece);
            position += static_cast<int>(piece);
            continue;
        }
        size_t produced = 0;
        staging_.resize(kPieceSize);
        const size_t consumed = stuffer.stage(start, piece, staging_.data(), kPieceSize, produced);
        if (Send(staging_.data(), static_cast<int>(produced)) != static_cast<int>(produced)) {
            return false;
        }
        position += static_cast<int>(consumed);
    }
    return true;
}

int VqSmtpClient::SendData(const std::function<std::string_view()>& next) {
    replyCode_ = 0;
    response_.clear();
    const bool ahead = takeSendAhead();
    holdSends(ahead);
    if (!ahead && !dropOwedReplies()) return 0;
    VqDotStuffer stuffer;
    for (std::string_view body = next(); !body.empty(); body = next()) {
        if (!sendStuffed(stuffer, body)) return 0;
    }
    if (stuffer.endsWithLineEnd()) {
        Send(".\r\n", 3);
    } else {
        Send("\r\n.\r\n", 5);
    }
    if (ahead) {
        ++owedReplies_;
        return 1;
    }
    startReplyDeadline(0);
    replyCode_ = readReply(response_);
    return replyCode_;
}
