#include "protocol/VqPopClient.h"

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
};
// clang-format on

constexpr bool rowsFollowCodeOrder() {
    int code = 1;
    for (const PopCommandRow& row : kPopCommands) {
        if (row.command != code++) return false;
    }
    return code == VqPopClient::kStls + 1;
}
static_assert(rowsFollowCodeOrder(), "kPopCommands has one row per command code, in code order");

const PopCommandRow& rowOf(VqPopClient::Command command) {
    return kPopCommands[command - 1];
}

}  // namespace

int VqPopClient::Open(const char* server, uint16_t port, const char* secureMode) {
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

int VqPopClient::execute(long long expectedBytes) {
    statusCode_ = exchange(singleLineResponse_, expectedBytes);
    if (dataFollows_ && statusCode_ == '+' && !readDataBlock(multiLineResponse_, observer_)) {
        statusCode_ = 0;
    }
    return statusCode_;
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
