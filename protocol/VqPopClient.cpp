#include "protocol/VqPopClient.h"

#include "protocol/VqBase64.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace {

constexpr size_t kUserPassLimit = 992;
constexpr size_t kApopLimit = 256;

// Which replies carry a data block after a positive status line.
enum class DataBlock { kNever, kWithoutArguments, kWithArguments };

// The POP3 commands, one row per command code in code order: the verb, and when a positive reply
// carries a data block. LIST and UIDL list every message only without an argument (RFC 1939
// section 5); RETR and TOP always take one.
struct PopCommandRow {
    VqPopClient::Command command;
    std::string_view verb;
    DataBlock dataBlock;
};

// clang-format off
constexpr PopCommandRow kPopCommands[] = {
    {VqPopClient::kUser, "USER", DataBlock::kNever},
    {VqPopClient::kPass, "PASS", DataBlock::kNever},
    {VqPopClient::kQuit, "QUIT", DataBlock::kNever},
    {VqPopClient::kStat, "STAT", DataBlock::kNever},
    {VqPopClient::kLast, "LAST", DataBlock::kNever},
    {VqPopClient::kList, "LIST", DataBlock::kWithoutArguments},
    {VqPopClient::kRetr, "RETR", DataBlock::kWithArguments},
    {VqPopClient::kDele, "DELE", DataBlock::kNever},
    {VqPopClient::kNoop, "NOOP", DataBlock::kNever},
    {VqPopClient::kRset, "RSET", DataBlock::kNever},
    {VqPopClient::kApop, "APOP", DataBlock::kNever},
    {VqPopClient::kTop,  "TOP",  DataBlock::kWithArguments},
    {VqPopClient::kUidl, "UIDL", DataBlock::kWithoutArguments},
    {VqPopClient::kStls, "STLS", DataBlock::kNever},
    {VqPopClient::kCapa, "CAPA", DataBlock::kWithoutArguments},
    {VqPopClient::kAuth, "AUTH", DataBlock::kNever},
};
// clang-format on

constexpr bool rowsFollowCodeOrder() {
    int code = 1;
    for (const PopCommandRow& row : kPopCommands) {
        if (row.command != code++) return false;
    }
    return code == VqPopClient::kAuth + 1;
}
static_assert(rowsFollowCodeOrder(), "kPopCommands has one row per command code, in code order");

const PopCommandRow& rowOf(VqPopClient::Command command) {
    return kPopCommands[command - 1];
}

// RFC 5801 section 4: a name in the GS2 header has "," and "=" escaped.
std::string gs2Name(std::string_view name) {
    std::string escaped;
    for (char c : name) {
        if (c == ',') {
            escaped += "=2C";
        } else if (c == '=') {
            escaped += "=3D";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The initial client response of a bearer mechanism, before Base64.
std::string bearerCredentials(VqPopClient::BearerMechanism mechanism, std::string_view user,
                              std::string_view token) {
    std::string text = mechanism == VqPopClient::BearerMechanism::kXoauth2
                           ? "user=" + std::string(user)
                           : "n,a=" + gs2Name(user) + ",";
    text.append(
            "\x01"
            "auth=Bearer ")
        .append(token)
        .append("\x01\x01");
    return text;
}

bool isSafeSaslValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0\x01", 4)) == std::string_view::npos;
}

}  // namespace

int VqPopClient::Open(const char* server, uint16_t port, const char* secureMode) {
    ahead_.clear();
    early_.clear();
    singleLineResponse_.clear();
    multiLineResponse_.clear();
    statusCode_ = openAndReadGreeting(server, port, secureMode, singleLineResponse_);
    return statusCode_;
}

LineObserver* VqPopClient::SetObserver(LineObserver* newObserver) {
    LineObserver* previous = observer_;
    observer_ = newObserver;
    return previous;
}

VqCommandClient::ReplyLine VqPopClient::classifyReplyLine(const char* line, int) const {
    return {static_cast<signed char>(line[0]), true};
}

VqCommandLine& VqPopClient::beginCommand(Command command, bool withArguments) {
    statusCode_ = 0;
    singleLineResponse_.clear();
    multiLineResponse_.clear();
    const PopCommandRow& row = rowOf(command);
    dataFollows_ =
        row.dataBlock == (withArguments ? DataBlock::kWithArguments : DataBlock::kWithoutArguments);
    VqCommandLine& line = composeCommand(command, row.verb);
    if (withArguments) line.append(" ");
    return line;
}

std::string VqPopClient::composedLine() {
    return std::string(commandLine().data(), static_cast<std::size_t>(commandLine().length()));
}

int VqPopClient::readReplyOf(const SentAhead& sent, long long expectedBytes,
                             LineObserver* observer) {
    startReplyDeadline(expectedBytes);
    statusCode_ = readReply(singleLineResponse_);
    if (sent.dataFollows && statusCode_ == '+' && !readDataBlock(multiLineResponse_, observer)) {
        statusCode_ = 0;
    }
    return statusCode_;
}

bool VqPopClient::keepEarlyReplies(std::size_t count) {
    for (; count > 0; --count) {
        const SentAhead sent = std::move(ahead_.front());
        ahead_.pop_front();
        if (readReplyOf(sent, 0, nullptr) == 0) return false;
        early_.push_back({sent.line, statusCode_, std::move(singleLineResponse_),
                          std::move(multiLineResponse_)});
        singleLineResponse_.clear();
        multiLineResponse_.clear();
    }
    return true;
}

int VqPopClient::execute(long long expectedBytes) {
    if (sendNextAhead_) {
        sendNextAhead_ = false;
        SentAhead sent{composedLine(), dataFollows_};
        holdSends(true);
        if (!sendOnly()) return 0;
        ahead_.push_back(std::move(sent));
        return '+';
    }
    const std::string line = ahead_.empty() && early_.empty() ? std::string() : composedLine();
    for (auto early = early_.begin(); early != early_.end(); ++early) {
        if (early->line != line) continue;
        statusCode_ = early->status;
        singleLineResponse_ = std::move(early->singleLine);
        multiLineResponse_ = std::move(early->multiLine);
        early_.erase(early);
        return statusCode_;
    }
    const auto sent = std::find_if(ahead_.begin(), ahead_.end(),
                                   [&line](const SentAhead& ahead) { return ahead.line == line; });
    if (sent != ahead_.end()) {
        // Sent ahead: the replies before its own are kept for their calls.
        holdSends(false);
        if (!keepEarlyReplies(static_cast<std::size_t>(sent - ahead_.begin()))) return 0;
        const SentAhead own = std::move(ahead_.front());
        ahead_.pop_front();
        return readReplyOf(own, expectedBytes, observer_);
    }
    // Not sent yet: it goes out at once, and its reply comes after those still owed.
    const bool wentOut = sendOnly();
    holdSends(false);
    if (!wentOut) return statusCode_ = 0;
    if (!keepEarlyReplies(ahead_.size())) return 0;
    return readReplyOf(SentAhead{std::string(), dataFollows_}, expectedBytes, observer_);
}

int VqPopClient::User(std::string_view name) {
    beginCommand(kUser, true).appendArgument(name, kUserPassLimit);
    return execute();
}

int VqPopClient::Pass(std::string_view password) {
    beginCommand(kPass, true).appendArgument(password, kUserPassLimit);
    return execute();
}

int VqPopClient::Quit() {
    beginCommand(kQuit, false);
    return execute();
}

int VqPopClient::Stat() {
    beginCommand(kStat, false);
    return execute();
}

int VqPopClient::Last() {
    beginCommand(kLast, false);
    return execute();
}

int VqPopClient::List() {
    beginCommand(kList, false);
    return execute();
}

int VqPopClient::List(int message) {
    beginCommand(kList, true).appendNumber(message);
    return execute();
}

int VqPopClient::Retr(int message, long long expectedSize) {
    beginCommand(kRetr, true).appendNumber(message);
    return execute(expectedSize);
}

int VqPopClient::Dele(int message) {
    beginCommand(kDele, true).appendNumber(message);
    return execute();
}

int VqPopClient::Noop() {
    beginCommand(kNoop, false);
    return execute();
}

int VqPopClient::Rset() {
    beginCommand(kRset, false);
    return execute();
}

int VqPopClient::Apop(std::string_view name, std::string_view digest) {
    VqCommandLine& line = beginCommand(kApop, true);
    line.appendArgument(name, kApopLimit);
    line.append(" ");
    line.appendArgument(digest, kApopLimit);
    return execute();
}

int VqPopClient::Top(int message, int lines) {
    VqCommandLine& line = beginCommand(kTop, true);
    line.appendNumber(message);
    line.append(" ");
    line.appendNumber(lines);
    return execute();
}

int VqPopClient::Uidl() {
    beginCommand(kUidl, false);
    return execute();
}

int VqPopClient::Uidl(int message) {
    beginCommand(kUidl, true).appendNumber(message);
    return execute();
}

int VqPopClient::Stls() {
    beginCommand(kStls, false);
    if (execute() != '+') return statusCode_;
    statusCode_ = switchToTls();
    return statusCode_;
}

int VqPopClient::Capa() {
    beginCommand(kCapa, false);
    return execute();
}

bool VqPopClient::continuationReceived() const {
    const std::string_view line(singleLineResponse_.data(), singleLineResponse_.length());
    return line.starts_with("+ ") || line == "+\r\n" || line == "+\n";
}

int VqPopClient::AuthBearer(BearerMechanism mechanism, std::string_view user,
                            std::string_view token) {
    saslErrorText_.clear();
    VqCommandLine& line = beginCommand(kAuth, true);
    line.append(mechanism == BearerMechanism::kXoauth2 ? "XOAUTH2" : "OAUTHBEARER");
    if (!isSafeSaslValue(user) || !isSafeSaslValue(token)) line.refuse();
    if (execute() != '+' || !continuationReceived()) return statusCode_;

    std::string credentials = bearerCredentials(mechanism, user, token);
    std::string encoded = VqBase64::encode(credentials);
    OPENSSL_cleanse(credentials.data(), credentials.size());
    singleLineResponse_.clear();
    statusCode_ = exchangeLine(encoded, singleLineResponse_);
    OPENSSL_cleanse(encoded.data(), encoded.size());
    if (statusCode_ != '+' || !continuationReceived()) return statusCode_;

    // An error continuation: the server explains, then waits for the client to give up.
    std::string_view data(singleLineResponse_.data(), singleLineResponse_.length());
    data.remove_prefix(1);
    while (!data.empty() && (data.front() == ' ')) data.remove_prefix(1);
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.remove_suffix(1);
    saslErrorText_ = VqBase64::decode(data).value_or(std::string(data));
    singleLineResponse_.clear();
    statusCode_ = exchangeLine("", singleLineResponse_);
    // A server that took the empty line for a success would be a broken one: never a login.
    if (statusCode_ == '+') statusCode_ = '-';
    return statusCode_;
}
