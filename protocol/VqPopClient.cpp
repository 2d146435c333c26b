#include "protocol/VqPopClient.h"

#include "protocol/VqDotUnstuffer.h"

namespace {
constexpr size_t kUserPassLimit = 992;
constexpr size_t kApopLimit = 256;
}  // namespace

int VqPopClient::Open(const char* server, uint16_t port, const char* secureMode) {
    statusCode = 0;
    singleLineResponse.clear();
    multiLineResponse.clear();
    if (VqProtocolClient::Open(server, port, secureMode) == 0) {
        reader.Reset();
        ReadStatusLine();
    }
    return statusCode;
}

LineObserver* VqPopClient::SetObserver(LineObserver* newObserver) {
    LineObserver* previous = observer;
    observer = newObserver;
    return previous;
}

void VqPopClient::BeginCommand(Command command, std::string_view text) {
    statusCode = 0;
    singleLineResponse.clear();
    multiLineResponse.clear();
    lastCommand = command;
    sendBuffer.Begin(text);
}

int VqPopClient::Execute(bool multiLine) {
    if (sendBuffer.Refused()) {
        ClearError();
        RecordError(kErrorBadParameter, 0);
        return statusCode;
    }
    sendBuffer.End();
    if (Send(sendBuffer.Data(), sendBuffer.Length()) != sendBuffer.Length()) return statusCode;
    ReadStatusLine();
    if (multiLine && statusCode == '+') ReadMultiLine();
    return statusCode;
}

void VqPopClient::ReadStatusLine() {
    statusCode = 0;
    singleLineResponse.clear();
    const char* line;
    int length;
    if (reader.ReadLine(*this, line, length) != 0) return;
    statusCode = static_cast<signed char>(line[0]);
    singleLineResponse.append(line, static_cast<VqString::size_type>(length));
    // A status line longer than the buffer is read to its end, so that its tail is not taken
    // for the next reply.
    while (!reader.PieceEndsLine()) {
        if (reader.ReadLine(*this, line, length) != 0) {
            statusCode = 0;
            return;
        }
        singleLineResponse.append(line, static_cast<VqString::size_type>(length));
    }
}

void VqPopClient::ReadMultiLine() {
    multiLineResponse.clear();
    VqDotUnstuffer unstuffer;
    const char* line;
    int length;
    for (;;) {
        if (reader.ReadLine(*this, line, length) != 0) {
            statusCode = 0;
            return;
        }
        if (unstuffer.Take(line, length)) return;
        if (observer != nullptr) {
            multiLineResponse.assign(line, static_cast<VqString::size_type>(length));
            observer->Notify();
        } else {
            multiLineResponse.append(line, static_cast<VqString::size_type>(length));
        }
    }
}

int VqPopClient::User(std::string_view name) {
    BeginCommand(kUser, "USER ");
    sendBuffer.AppendArgument(name, kUserPassLimit);
    return Execute(false);
}

int VqPopClient::Pass(std::string_view password) {
    BeginCommand(kPass, "PASS ");
    sendBuffer.AppendArgument(password, kUserPassLimit);
    return Execute(false);
}

int VqPopClient::Quit() {
    BeginCommand(kQuit, "QUIT");
    return Execute(false);
}

int VqPopClient::Stat() {
    BeginCommand(kStat, "STAT");
    return Execute(false);
}

int VqPopClient::Last() {
    BeginCommand(kLast, "LAST");
    return Execute(false);
}

int VqPopClient::List() {
    BeginCommand(kList, "LIST");
    return Execute(true);
}

int VqPopClient::List(int message) {
    BeginCommand(kList, "LIST ");
    sendBuffer.AppendNumber(message);
    return Execute(false);
}

int VqPopClient::Retr(int message) {
    BeginCommand(kRetr, "RETR ");
    sendBuffer.AppendNumber(message);
    return Execute(true);
}

int VqPopClient::Dele(int message) {
    BeginCommand(kDele, "DELE ");
    sendBuffer.AppendNumber(message);
    return Execute(false);
}

int VqPopClient::Noop() {
    BeginCommand(kNoop, "NOOP");
    return Execute(false);
}

int VqPopClient::Rset() {
    BeginCommand(kRset, "RSET");
    return Execute(false);
}

int VqPopClient::Apop(std::string_view name, std::string_view digest) {
    BeginCommand(kApop, "APOP ");
    sendBuffer.AppendArgument(name, kApopLimit);
    sendBuffer.Append(" ");
    sendBuffer.AppendArgument(digest, kApopLimit);
    return Execute(false);
}

int VqPopClient::Top(int message, int lines) {
    BeginCommand(kTop, "TOP ");
    sendBuffer.AppendNumber(message);
    sendBuffer.Append(" ");
    sendBuffer.AppendNumber(lines);
    return Execute(true);
}

int VqPopClient::Uidl() {
    BeginCommand(kUidl, "UIDL");
    return Execute(true);
}

int VqPopClient::Uidl(int message) {
    BeginCommand(kUidl, "UIDL ");
    sendBuffer.AppendNumber(message);
    return Execute(false);
}

int VqPopClient::Stls() {
    BeginCommand(kStls, "STLS");
    if (Execute(false) != '+') return statusCode;
    // Bytes that came before the handshake are not protected by it (RFC 2595 section 4): a
    // server sends nothing after its "+OK" until the client speaks TLS, so they are dropped.
    reader.Reset();
    statusCode = StartSsl();
    if (statusCode != 0) RecordError(kErrorSslStart, kOperationConnect);
    return statusCode;
}
