#include "protocol/VqCommandClient.h"

#include "protocol/VqDotUnstuffer.h"

#include <openssl/crypto.h>

#include <string>

int VqCommandClient::openAndReadGreeting(const char* server, uint16_t port, const char* secureMode,
                                         VqString& greeting) {
    if (VqProtocolClient::Open(server, port, secureMode) != 0) return 0;
    reader_.reset();
    startGreetingDeadline();
    return readReply(greeting);
}

VqCommandLine& VqCommandClient::composeCommand(int command, std::string_view text) {
    lastCommand_ = command;
    sendBuffer_.start(text);
    return sendBuffer_;
}

int VqCommandClient::exchange(VqString& reply, long long expectedBytes) {
    if (!sendOnly()) return 0;
    startReplyDeadline(expectedBytes);
    return readReply(reply);
}

bool VqCommandClient::sendOnly() {
    if (sendBuffer_.refused()) return refuseLine() != 0;
    sendBuffer_.finish();
    return Send(sendBuffer_.data(), sendBuffer_.length()) == sendBuffer_.length();
}

int VqCommandClient::refuseLine() {
    clearError();
    RecordError(kErrorBadParameter, 0);
    return 0;
}

int VqCommandClient::exchangeLine(std::string_view line, VqString& reply) {
    if (!VqCommandLine::isSafeArgument(line)) return refuseLine();
    std::string out;
    out.reserve(line.size() + 2);
    out.append(line).append("\r\n");
    const int length = static_cast<int>(out.size());
    const bool sent = Send(out.data(), length) == length;
    OPENSSL_cleanse(out.data(), out.size());
    if (!sent) return 0;
    startReplyDeadline(0);
    return readReply(reply);
}

int VqCommandClient::readReply(VqString& reply) {
    constexpr auto kEnds = VqLineReader::LineEnds::kCrLfOrLf;
    replyBytesDropped_ = 0;
    VqString::size_type room = kReplyLimit;
    // Keeps what fits of each piece; the rest is read all the same, so that the reply's end is
    // found and its tail is not taken for the next reply.
    auto keep = [&](const char* piece, int pieceLength) {
        const auto n = static_cast<VqString::size_type>(pieceLength);
        const VqString::size_type kept = n < room ? n : room;
        reply.append(piece, kept);
        room -= kept;
        replyBytesDropped_ += static_cast<long long>(n - kept);
    };
    const char* line;
    int length;
    for (;;) {
        if (reader_.ReadLine(*this, line, length, kEnds) != 0) return 0;
        const ReplyLine verdict = classifyReplyLine(line, length);
        keep(line, length);
        while (!reader_.pieceEndsLine()) {
            if (reader_.ReadLine(*this, line, length, kEnds) != 0) return 0;
            keep(line, length);
        }
        if (verdict.endsReply) return verdict.status;
    }
}

bool VqCommandClient::readDataBlock(VqString& data, LineObserver* observer) {
    data.clear();
    VqDotUnstuffer unstuffer;
    const char* line;
    int length;
    for (;;) {
        if (reader_.ReadLine(*this, line, length) != 0) return false;
        if (unstuffer.take(line, length)) return true;
        if (observer != nullptr) {
            data.assign(line, static_cast<VqString::size_type>(length));
            observer->Notify();
        } else {
            data.append(line, static_cast<VqString::size_type>(length));
        }
    }
}

int VqCommandClient::switchToTls() {
    reader_.reset();
    const int result = StartSsl();
    if (result != 0) RecordError(kErrorSslStart, kOperationConnect);
    return result;
}
