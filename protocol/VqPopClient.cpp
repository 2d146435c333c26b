/*
 * Builds POP3 command lines from one table of verbs and reply shapes and runs them through the
 * command loop inherited from VqCommandClient. Each Request is composed with start and finished by
 * of, which looks up the command's row to decide whether a positive reply carries a data block and
 * whether the command closes a group sent ahead. The operations hand their Request to Exchange;
 * the base class calls back readReplyOf, which fills singleLineResponse_ and, when due,
 * multiLineResponse_ or the observer. AuthBearer adds a continuation step after AUTH, sending
 * Base64 credentials and, after an error continuation, an empty line.
 */
#include "protocol/VqPopClient.h"

#include "protocol/VqBase64.h"

#include <openssl/crypto.h>

#include <utility>

namespace {

// The most bytes appendArgument is given for USER and PASS, and for each of the two APOP
// arguments.
constexpr size_t kUserPassLimit = 992;
constexpr size_t kApopLimit = 256;

// Which replies carry a data block after a positive status line.
enum class DataBlock { kNever, kWithoutArguments, kWithArguments };

// The POP3 commands, one row per command code in code order: the verb, when a positive reply
// carries a data block, and whether the command ends a group sent ahead. LIST and UIDL list every
// message only without an argument (RFC 1939 section 5); RETR and TOP always take one. Nothing
// follows QUIT (the server closes, RFC 1939 section 6), STLS (the next byte is the TLS handshake,
// RFC 2595 section 4) or AUTH (its exchange goes on, RFC 5034 section 4) before its reply.
struct PopCommandRow {
    VqPopClient::Command command;
    std::string_view verb;
    DataBlock dataBlock;
    // Set for QUIT, STLS and AUTH: after these nothing more may be sent ahead before the reply.
    bool lastInGroup;
};

// clang-format off
constexpr PopCommandRow kPopCommands[] = {
    {VqPopClient::kUser, "USER", DataBlock::kNever, false},
    {VqPopClient::kPass, "PASS", DataBlock::kNever, false},
    {VqPopClient::kQuit, "QUIT", DataBlock::kNever, true},
    {VqPopClient::kStat, "STAT", DataBlock::kNever, false},
    {VqPopClient::kLast, "LAST", DataBlock::kNever, false},
    {VqPopClient::kList, "LIST", DataBlock::kWithoutArguments, false},
    {VqPopClient::kRetr, "RETR", DataBlock::kWithArguments, false},
    {VqPopClient::kDele, "DELE", DataBlock::kNever, false},
    {VqPopClient::kNoop, "NOOP", DataBlock::kNever, false},
    {VqPopClient::kRset, "RSET", DataBlock::kNever, false},
    {VqPopClient::kApop, "APOP", DataBlock::kNever, false},
    {VqPopClient::kTop,  "TOP",  DataBlock::kWithArguments, false},
    {VqPopClient::kUidl, "UIDL", DataBlock::kWithoutArguments, false},
    {VqPopClient::kStls, "STLS", DataBlock::kNever, true},
    {VqPopClient::kCapa, "CAPA", DataBlock::kWithoutArguments, false},
    {VqPopClient::kAuth, "AUTH", DataBlock::kNever, true},
};
// clang-format on

constexpr bool rowsFollowCodeOrder() {
    // Checks that row i holds code i + 1 and that the table ends at kAuth; rowOf relies on this to
    // index by code minus one.
    int code = 1;
    for (const PopCommandRow& row : kPopCommands) {
        if (row.command != code++) return false;
    }
    return code == VqPopClient::kAuth + 1;
}
static_assert(rowsFollowCodeOrder(), "kPopCommands has one row per command code, in code order");

const PopCommandRow& rowOf(VqPopClient::Command command) {
    // Codes start at 1, so kUser (1) is row 0 and kAuth (16) row 15; callers pass only enumerated
    // codes.
    return kPopCommands[command - 1];
}

// RFC 5801 section 4: a name in the GS2 header has "," and "=" escaped.
std::string gs2Name(std::string_view name) {
    // For example the name a,b=c becomes a=2Cb=3Dc.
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
    // XOAUTH2 opens with user=NAME; OAUTHBEARER with the GS2 header n,a=NAME, (no channel binding,
    // NAME as authorization identity). Both then carry ^Aauth=Bearer TOKEN and end with two ^A.
    std::string text = mechanism == VqPopClient::BearerMechanism::kXoauth2
                           ? "user=" + std::string(user)
                           : "n,a=" + gs2Name(user) + ",";
    // The literal is split because a hex escape is greedy: written as one literal, \x01 would take
    // the following 'a' as a further hex digit.
    text.append(
            "\x01"
            "auth=Bearer ")
        .append(token)
        .append("\x01\x01");
    return text;
}

bool isSafeSaslValue(std::string_view value) {
    // The explicit length 4 keeps the embedded NUL in the set; a plain literal would stop at it.
    return value.find_first_of(std::string_view("\r\n\0\x01", 4)) == std::string_view::npos;
}

}  // namespace

VqCommandLine VqPopClient::Request::start(Command command, bool withArguments) {
    // For example start(kTop, true) gives "TOP ", to which Top appends "1 10".
    VqCommandLine line(rowOf(command).verb);
    if (withArguments) line.append(" ");
    return line;
}

VqPopClient::Request VqPopClient::Request::of(Command command, VqCommandLine line,
                                              bool withArguments) {
    const PopCommandRow& row = rowOf(command);
    // dataFollows holds only when the row's data-block kind matches how the line was built: LIST
    // alone gets a data block, LIST 3 does not; RETR 3 does; STAT never.
    const bool dataFollows =
        row.dataBlock == (withArguments ? DataBlock::kWithArguments : DataBlock::kWithoutArguments);
    return Request(command, std::move(line), row.lastInGroup, dataFollows);
}

VqPopClient::Request VqPopClient::Request::withoutArguments(Command command) {
    return of(command, start(command, false), false);
}

VqPopClient::Request VqPopClient::Request::withNumber(Command command, int number) {
    VqCommandLine line = start(command, true);
    line.appendNumber(number);
    return of(command, std::move(line), true);
}

VqPopClient::Request VqPopClient::Request::Stat() {
    return withoutArguments(kStat);
}

VqPopClient::Request VqPopClient::Request::Last() {
    return withoutArguments(kLast);
}

VqPopClient::Request VqPopClient::Request::List() {
    return withoutArguments(kList);
}

VqPopClient::Request VqPopClient::Request::List(int message) {
    return withNumber(kList, message);
}

VqPopClient::Request VqPopClient::Request::Retr(int message) {
    return withNumber(kRetr, message);
}

VqPopClient::Request VqPopClient::Request::Dele(int message) {
    return withNumber(kDele, message);
}

VqPopClient::Request VqPopClient::Request::Noop() {
    return withoutArguments(kNoop);
}

VqPopClient::Request VqPopClient::Request::Rset() {
    return withoutArguments(kRset);
}

VqPopClient::Request VqPopClient::Request::Top(int message, int lines) {
    VqCommandLine line = start(kTop, true);
    line.appendNumber(message);
    line.append(" ");
    line.appendNumber(lines);
    return of(kTop, std::move(line), true);
}

VqPopClient::Request VqPopClient::Request::Uidl() {
    return withoutArguments(kUidl);
}

VqPopClient::Request VqPopClient::Request::Uidl(int message) {
    return withNumber(kUidl, message);
}

VqPopClient::Request VqPopClient::Request::Capa() {
    return withoutArguments(kCapa);
}

VqPopClient::Request VqPopClient::Request::Quit() {
    return withoutArguments(kQuit);
}

int VqPopClient::Open(const char* server, uint16_t port, const char* secureMode) {
    // Cleared first, so a failed open leaves no status or text from an earlier reply; the greeting
    // line goes into singleLineResponse_.
    clearReply();
    statusCode_ = openAndReadGreeting(server, port, secureMode, singleLineResponse_);
    return statusCode_;
}

LineObserver* VqPopClient::SetObserver(LineObserver* newObserver) {
    LineObserver* previous = observer_;
    observer_ = newObserver;
    return previous;
}

VqCommandClient::ReplyLine VqPopClient::classifyReplyLine(const char* line, int) const {
    // Every POP3 status line is a complete reply and its first byte ('+' or '-') is the status;
    // line[0] is read, so the line holds at least one byte.
    return {static_cast<signed char>(line[0]), true};
}

void VqPopClient::clearReply() {
    statusCode_ = 0;
    singleLineResponse_.clear();
    multiLineResponse_.clear();
}

int VqPopClient::readReplyOf(const VqCommandClient::Request& request) {
    statusCode_ = readReply(singleLineResponse_);
    // The data block is read only after a '+' and only for a command whose Request says data
    // follows; a block that cannot be read whole turns the status into 0, so '+' never comes with
    // a cut-off response.
    if (request.dataFollows() && statusCode_ == '+' &&
        !readDataBlock(multiLineResponse_, observer_)) {
        statusCode_ = 0;
    }
    return statusCode_;
}

int VqPopClient::User(std::string_view name) {
    VqCommandLine line = Request::start(kUser, true);
    line.appendArgument(name, kUserPassLimit);
    return Exchange(Request::of(kUser, std::move(line), true));
}

int VqPopClient::Pass(std::string_view password) {
    VqCommandLine line = Request::start(kPass, true);
    line.appendArgument(password, kUserPassLimit);
    return Exchange(Request::of(kPass, std::move(line), true));
}

int VqPopClient::Quit() {
    return Exchange(Request::Quit());
}

int VqPopClient::Stat() {
    return Exchange(Request::Stat());
}

int VqPopClient::Last() {
    return Exchange(Request::Last());
}

int VqPopClient::List() {
    return Exchange(Request::List());
}

int VqPopClient::List(int message) {
    return Exchange(Request::List(message));
}

int VqPopClient::Retr(int message, long long expectedSize) {
    return Exchange(Request::Retr(message), expectedSize);
}

int VqPopClient::Dele(int message) {
    return Exchange(Request::Dele(message));
}

int VqPopClient::Noop() {
    return Exchange(Request::Noop());
}

int VqPopClient::Rset() {
    return Exchange(Request::Rset());
}

int VqPopClient::Apop(std::string_view name, std::string_view digest) {
    VqCommandLine line = Request::start(kApop, true);
    line.appendArgument(name, kApopLimit);
    line.append(" ");
    line.appendArgument(digest, kApopLimit);
    return Exchange(Request::of(kApop, std::move(line), true));
}

int VqPopClient::Top(int message, int lines) {
    return Exchange(Request::Top(message, lines));
}

int VqPopClient::Uidl() {
    return Exchange(Request::Uidl());
}

int VqPopClient::Uidl(int message) {
    return Exchange(Request::Uidl(message));
}

int VqPopClient::Stls() {
    // The switch to TLS runs only after '+'; on '-' or 0 the status of the exchange is returned
    // and the connection stays plain.
    if (Exchange(Request::withoutArguments(kStls)) != '+') return statusCode_;
    statusCode_ = switchToTls();
    return statusCode_;
}

int VqPopClient::Capa() {
    return Exchange(Request::Capa());
}

bool VqPopClient::continuationReceived() const {
    const std::string_view line(singleLineResponse_.data(), singleLineResponse_.length());
    // Accepts "+ " followed by data, or a bare "+" ended by CR LF or LF; "+OK" passes none of the
    // three tests, so it counts as a final status.
    return line.starts_with("+ ") || line == "+\r\n" || line == "+\n";
}

int VqPopClient::AuthBearer(BearerMechanism mechanism, std::string_view user,
                            std::string_view token) {
    // Cleared first, so SaslErrorText reflects only this call.
    saslErrorText_.clear();
    VqCommandLine line = Request::start(kAuth, true);
    line.append(mechanism == BearerMechanism::kXoauth2 ? "XOAUTH2" : "OAUTHBEARER");
    // The check covers both the name and the token; a refused line goes out as nothing, and
    // Exchange returns 0.
    if (!isSafeSaslValue(user) || !isSafeSaslValue(token)) line.refuse();
    // A '-' status and an immediate "+OK" both end here: the credentials are sent only after a
    // real continuation.
    if (Exchange(Request::of(kAuth, std::move(line), true)) != '+' || !continuationReceived()) {
        return statusCode_;
    }

    std::string credentials = bearerCredentials(mechanism, user, token);
    std::string encoded = VqBase64::encode(credentials);
    // The plain credentials are wiped as soon as their Base64 form exists, and the Base64 text
    // right after its line was exchanged.
    OPENSSL_cleanse(credentials.data(), credentials.size());
    singleLineResponse_.clear();
    statusCode_ = exchangeLine(encoded, singleLineResponse_);
    OPENSSL_cleanse(encoded.data(), encoded.size());
    // Anything but a continuation is the final answer: "+OK" logged in, "-ERR" refused.
    if (statusCode_ != '+' || !continuationReceived()) return statusCode_;

    // An error continuation: the server explains, then waits for the client to give up.
    std::string_view data(singleLineResponse_.data(), singleLineResponse_.length());
    // Drops the '+', then the spaces before the data and the trailing CR or LF; "+ abc\r\n" leaves
    // "abc".
    data.remove_prefix(1);
    while (!data.empty() && (data.front() == ' ')) data.remove_prefix(1);
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.remove_suffix(1);
    // Text that does not decode as Base64 is kept as it came.
    saslErrorText_ = VqBase64::decode(data).value_or(std::string(data));
    singleLineResponse_.clear();
    // The empty line answers the error continuation; the server's reply to it becomes the final
    // status.
    statusCode_ = exchangeLine("", singleLineResponse_);
    // A server that took the empty line for a success would be a broken one: never a login.
    if (statusCode_ == '+') statusCode_ = '-';
    return statusCode_;
}
