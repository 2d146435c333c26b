/*
 * Runs the shared POP3/SMTP command loop. Requests go out through sendRequest and join the owed
 * queue, and a reply is read only after takeOwedReply confirms it belongs to the oldest command
 * owed. readReply gathers reply lines through the line reader, keeping at most kReplyLimit bytes,
 * and readDataBlock gathers a dot-terminated block through a VqDotUnstuffer. A read failure
 * empties the queue. Connecting and switching to TLS reset the reader, so bytes from before are
 * never taken for a reply.
 */
#include "protocol/VqCommandClient.h"

#include "protocol/VqDotUnstuffer.h"

#include <openssl/crypto.h>

#include <string>

int VqCommandClient::openAndReadGreeting(const char* server, uint16_t port, const char* secureMode,
                                         VqString& greeting) {
    if (VqProtocolClient::Open(server, port, secureMode) != 0) return 0;
    // A new connection owes nothing, and the reader drops any bytes left from an earlier one.
    owed_.clear();
    reader_.reset();
    startGreetingDeadline();
    return readReply(greeting);
}

bool VqCommandClient::refuse(int error) {
    clearError();
    RecordError(error, 0);
    return false;
}

bool VqCommandClient::sendRequest(const Request& request, bool ahead) {
    // The code is recorded even when the request is then refused.
    lastCommand_ = request.command_;
    if (request.refused()) return refuse(kErrorBadParameter);
    // RFC 2920 section 3.1: such a command can only be the last of a group, as the client must
    // see its reply before it goes on; the message end is no line at all.
    if (request.form_ == Request::Form::kMessageEnd ||
        (!owed_.empty() && owed_.back().form_ == Request::Form::kLastInGroup)) {
        return refuse(kErrorBadUsage);
    }
    holdSends(ahead);
    const std::string_view wire = request.line_.wire();
    const int length = static_cast<int>(wire.size());
    // A short write leaves the request off the queue, so no reply is ever read for it.
    if (Send(wire.data(), length) != length) return false;
    owed_.push_back(request);
    return true;
}

bool VqCommandClient::sendAhead(const Request& request) {
    clearReply();
    return sendRequest(request, true);
}

int VqCommandClient::readOwedReply(const Request& request, long long expectedBytes) {
    clearReply();
    if (!takeOwedReply(request, expectedBytes)) return 0;
    return readReplyOf(request);
}

int VqCommandClient::exchange(const Request& request, long long expectedBytes) {
    clearReply();
    // The order matters: nothing is sent while older replies are owed, and the request just queued
    // is at once taken back off as the oldest.
    if (!nothingOwed() || !sendRequest(request, false) || !takeOwedReply(request, expectedBytes)) {
        return 0;
    }
    return readReplyOf(request);
}

bool VqCommandClient::nothingOwed() {
    return owed_.empty() || refuse(kErrorBadUsage);
}

bool VqCommandClient::takeOwedReply(const Request& request, long long expectedBytes) {
    if (owed_.empty() || !(owed_.front() == request)) return refuse(kErrorBadUsage);
    owed_.pop_front();
    // The held group is released before waiting, as the server cannot reply to commands still
    // sitting in the socket.
    holdSends(false);
    startReplyDeadline(expectedBytes);
    return true;
}

int VqCommandClient::exchangeLine(std::string_view line, VqString& reply) {
    if (!VqCommandLine::isSafeArgument(line)) {
        refuse(kErrorBadParameter);
        return 0;
    }
    std::string out;
    out.reserve(line.size() + 2);
    out.append(line).append("\r\n");
    const int length = static_cast<int>(out.size());
    const bool sent = Send(out.data(), length) == length;
    // The copy is wiped whether or not it went out whole.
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
        // For example, with 10 bytes of room a 25-byte piece keeps 10 and adds 15 to the dropped
        // count; later pieces keep nothing.
        const VqString::size_type kept = n < room ? n : room;
        reply.append(piece, kept);
        room -= kept;
        replyBytesDropped_ += static_cast<long long>(n - kept);
    };
    const auto failed = [this] {
        owed_.clear();
        return 0;
    };
    const char* line;
    int length;
    for (;;) {
        if (reader_.ReadLine(*this, line, length, kEnds) != 0) return failed();
        // Only a line's first piece is classified; the rest of a long line is read below.
        const ReplyLine verdict = classifyReplyLine(line, length);
        keep(line, length);
        while (!reader_.pieceEndsLine()) {
            if (reader_.ReadLine(*this, line, length, kEnds) != 0) return failed();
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
        if (reader_.ReadLine(*this, line, length) != 0) {
            owed_.clear();
            return false;
        }
        // The terminating line itself is never stored; take has already stepped past a stuffed
        // dot.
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
