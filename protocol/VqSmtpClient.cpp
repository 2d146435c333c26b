/*
 * Builds SMTP command lines as Requests and runs each through the shared command loop's Exchange,
 * which leaves the reply code in replyCode_ and the reply text in response_. classifyReplyLine
 * splits replies into lines: the leading digits give the code, and a '-' after the third character
 * marks a line that goes on. A message body comes from a callback in pieces and passes through a
 * VqDotStuffer on its way to Send. It ends with the terminating dot line, whose reply is then owed
 * under an EndOfData request. SendDataAhead leaves that reply owed; SendData takes it and reads it
 * at once; each sends only when no earlier reply is owed.
 */
#include "protocol/VqSmtpClient.h"

#include "protocol/VqBase64.h"
#include "protocol/VqDotStuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// The limit handed to appendArgument for every argument, and the longest Base64 credential
// AuthPlain will send.
constexpr size_t kArgumentLimit = 992;
// A user name or password longer than this makes AuthLogin refuse its first line. For example, 765
// bytes encode to 1020 Base64 characters.
constexpr size_t kAuthLoginLimit = 765;

// The code at the start of a reply line: its leading digits, 0 when there are none.
int leadingNumber(const char* line, int length) {
    // Reads at most nine digits, so the value stays below 1,000,000,000 and cannot overflow an
    // int. For example, "250-SIZE" gives 250 and "OK" gives 0.
    int value = 0;
    for (int i = 0; i < length && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

}  // namespace

// For example, MailFrom("a@b") builds "MAIL FROM:<a@b>". lastInGroup picks the kLastInGroup form
// over the plain kLine form.
VqSmtpClient::Request VqSmtpClient::Request::withArgument(Command command, std::string_view text,
                                                          std::string_view argument,
                                                          std::string_view tail, bool lastInGroup) {
    VqCommandLine line(text);
    line.appendArgument(argument, kArgumentLimit);
    line.append(tail);
    return lastInGroup ? lastOfGroup(command, std::move(line))
                       : Request(command, std::move(line), Form::kLine);
}

VqSmtpClient::Request VqSmtpClient::Request::lastOfGroup(Command command, VqCommandLine line) {
    return Request(command, std::move(line), Form::kLastInGroup);
}

VqSmtpClient::Request VqSmtpClient::Request::MailFrom(std::string_view address) {
    return withArgument(kMailFrom, "MAIL FROM:<", address, ">");
}

VqSmtpClient::Request VqSmtpClient::Request::RcptTo(std::string_view address) {
    return withArgument(kRcptTo, "RCPT TO:<", address, ">");
}

VqSmtpClient::Request VqSmtpClient::Request::Data() {
    return lastOfGroup(kData, VqCommandLine("DATA"));
}

// Unlike DATA, NOOP and QUIT, RSET is built as a plain line, not as the last of a group.
VqSmtpClient::Request VqSmtpClient::Request::Rset() {
    return Request(kRset, VqCommandLine("RSET"), Form::kLine);
}

VqSmtpClient::Request VqSmtpClient::Request::Noop() {
    return lastOfGroup(kNoop, VqCommandLine("NOOP"));
}

VqSmtpClient::Request VqSmtpClient::Request::Quit() {
    return lastOfGroup(kQuit, VqCommandLine("QUIT"));
}

// It has no text and is never sent as a line. It only stands for the reply owed to the terminating
// dot line.
VqSmtpClient::Request VqSmtpClient::Request::EndOfData() {
    return Request(kData, VqCommandLine(), Form::kMessageEnd);
}

// Clears the previous reply first, so a failed open shows only its own result.
int VqSmtpClient::Open(const char* server, uint16_t port, const char* secureMode) {
    clearReply();
    replyCode_ = openAndReadGreeting(server, port, secureMode, response_);
    return replyCode_;
}

// "250-SIZE" continues the reply, while "250 OK" and a bare "250" end it.
VqCommandClient::ReplyLine VqSmtpClient::classifyReplyLine(const char* line, int length) const {
    const bool continued = length > 3 && line[3] == '-';
    return {leadingNumber(line, length), !continued};
}

void VqSmtpClient::clearReply() {
    replyCode_ = 0;
    response_.clear();
}

// The request is not looked at; every reply is read the same way.
int VqSmtpClient::readReplyOf(const VqCommandClient::Request&) {
    replyCode_ = readReply(response_);
    return replyCode_;
}

// Walks response_ line by line. For each line it drops the first four characters and compares the
// word before a space or CR, ignoring case. For example, the line "250-AUTH PLAIN LOGIN\r" offers
// "auth". Lines shorter than four characters are skipped, and the first line of the reply is
// checked too.
bool VqSmtpClient::ReplyOffers(std::string_view keyword) const {
    std::string_view reply(response_.data(), response_.length());
    while (!reply.empty()) {
        std::size_t end = reply.find('\n');
        if (end == std::string_view::npos) end = reply.size();
        std::string_view line = reply.substr(0, end);
        // The min lets a last line with no '\n' empty the view instead of running past its end.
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
    return Exchange(Request::withArgument(command, text, argument, tail));
}

std::string VqSmtpClient::clientName() const {
    // The buffer starts zeroed and gethostname gets one byte less than its size, so the name stays
    // NUL-terminated even when it is cut.
    char name[1024] = {};
    std::string host;
    if (gethostname(name, sizeof name - 1) == 0) host = name;
    // Without a usable name RFC 5321 section 4.1.4 asks for the address literal.
    if (host.empty() || !VqCommandLine::isSafeArgument(host) ||
        host.find(' ') != std::string::npos) {
        // This can be "" when the socket is closed.
        host = localAddressLiteral();
    }
    return host;
}

int VqSmtpClient::Ehlo() {
    return Exchange(Request::withArgument(kEhlo, "EHLO ", clientName(), "", true));
}

int VqSmtpClient::Helo() {
    return Exchange(Request::withArgument(kEhlo, "HELO ", clientName(), "", true));
}

int VqSmtpClient::MailFrom(std::string_view address) {
    return Exchange(Request::MailFrom(address));
}

int VqSmtpClient::RcptTo(std::string_view address) {
    return Exchange(Request::RcptTo(address));
}

int VqSmtpClient::Data() {
    return Exchange(Request::Data());
}

int VqSmtpClient::Rset() {
    return Exchange(Request::Rset());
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
    return Exchange(Request::withArgument(kVrfy, "VRFY ", text, "", true));
}

int VqSmtpClient::Expn(std::string_view text) {
    return Exchange(Request::withArgument(kExpn, "EXPN ", text, "", true));
}

int VqSmtpClient::Help() {
    return Exchange(Request(kHelp, VqCommandLine("HELP"), Request::Form::kLine));
}

int VqSmtpClient::Help(std::string_view text) {
    return commandWithArgument(kHelp, "HELP ", text, "");
}

int VqSmtpClient::Noop() {
    return Exchange(Request::Noop());
}

int VqSmtpClient::Quit() {
    return Exchange(Request::Quit());
}

int VqSmtpClient::Turn() {
    return Exchange(Request::lastOfGroup(kTurn, VqCommandLine("TURN")));
}

// The credential is NUL, user, NUL, password, so the authorization identity is left empty.
int VqSmtpClient::AuthPlain(std::string_view user, std::string_view password) {
    VqCommandLine line("AUTH PLAIN ");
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
    return Exchange(Request::lastOfGroup(kAuth, std::move(line)));
}

// Sends AUTH LOGIN, then the Base64 of the user and then of the password, each only after a 3xx
// reply. Any other reply code ends the exchange and is returned. For example, 334, 334, then 235
// returns 235.
int VqSmtpClient::AuthLogin(std::string_view user, std::string_view password) {
    VqCommandLine line("AUTH LOGIN");
    if (user.size() > kAuthLoginLimit || password.size() > kAuthLoginLimit) line.refuse();
    Request request = Request::lastOfGroup(kAuth, std::move(line));
    for (std::string_view secret : {user, password}) {
        if (Exchange(request) / 100 != 3) return replyCode_;
        request = Request::lastOfGroup(kAuth, VqCommandLine(VqBase64::encode(secret)));
    }
    return Exchange(request);
}

int VqSmtpClient::StartTls() {
    // Only a 2xx reply leads to the TLS switch; any other reply code is returned as it is.
    if (Exchange(Request::lastOfGroup(kStartTls, VqCommandLine("STARTTLS"))) / 100 != 2) {
        return replyCode_;
    }
    // The switch's result replaces the STARTTLS reply code.
    replyCode_ = switchToTls();
    return replyCode_;
}

int VqSmtpClient::SendData(const VqString& body) {
    return SendData(body.data(), static_cast<int>(body.length()));
}

// Wraps the buffer in a callback that gives it once and then returns empty, which ends the body
// loop. A negative length counts as 0, so only the terminator goes out.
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
    // A piece that needs no stuffing goes out directly, and pass() keeps the stuffer's line state
    // up to date. Otherwise stage() writes up to kPieceSize bytes into staging_. position advances
    // by what was consumed, not by the whole piece, so input the staging buffer had no room for is
    // taken in the next round. A short Send returns false.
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

bool VqSmtpClient::sendMessage(const std::function<std::string_view()>& next, bool ahead) {
    // Sends are held only when the reply is to stay owed; otherwise the hold is released.
    holdSends(ahead);
    VqDotStuffer stuffer;
    for (std::string_view body = next(); !body.empty(); body = next()) {
        if (!sendStuffed(stuffer, body)) return false;
    }
    // A terminating line that does not go out whole shows as a missing reply.
    if (stuffer.endsWithLineEnd()) {
        Send(".\r\n", 3);
    } else {
        Send("\r\n.\r\n", 5);
    }
    oweReply(Request::EndOfData());
    return true;
}

bool VqSmtpClient::SendDataAhead(const std::function<std::string_view()>& next) {
    clearReply();
    // Returns false when an earlier reply is still owed or the body failed to send. On success the
    // end-of-data reply stays owed.
    return nothingOwed() && sendMessage(next, true);
}

int VqSmtpClient::SendData(const std::function<std::string_view()>& next) {
    clearReply();
    const Request end = Request::EndOfData();
    // Returns 0 when a reply is already owed, the body failed to send, or the owed reply cannot be
    // taken. Otherwise it reads the reply to the terminator.
    if (!nothingOwed() || !sendMessage(next, false) || !takeOwedReply(end, 0)) return 0;
    return readReplyOf(end);
}
