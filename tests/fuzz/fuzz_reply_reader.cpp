// The protocol clients' shared reply-line reader and the dot-stuffing transforms fed arbitrary
// bytes in arbitrary receive sizes. Checks that the reader loses and invents no byte, never yields
// more than 8191 bytes at once, and that un-stuffing what was stuffed gives the body back. Then the
// same bytes are what a POP3 and an SMTP server answer to a group of commands sent ahead: each
// reply is read by the call that names its command, and the queue of commands owed a reply
// stays consistent whatever comes (a refused read changes nothing, a failed one forgets them all,
// a reply is never longer than the limit).
#include "protocol/VqDotStuffer.h"
#include "protocol/VqDotUnstuffer.h"
#include "protocol/VqLineReader.h"
#include "protocol/VqPopClient.h"
#include "protocol/VqSmtpClient.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

class FuzzSource : public VqByteSource {
public:
    FuzzSource(const std::string& bytes, size_t chunk) : data(bytes), chunkSize(chunk) {}
    int Receive(char* buffer, int size) override {
        if (position >= data.size() || size < 2) return 0;
        const size_t n =
            std::min({data.size() - position, chunkSize, static_cast<size_t>(size - 1)});
        std::memcpy(buffer, data.data() + position, n);
        buffer[n] = '\0';
        position += n;
        return static_cast<int>(n);
    }

private:
    const std::string& data;
    size_t chunkSize;
    size_t position = 0;
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A listener on 127.0.0.1 that takes each connection and reads nothing: the commands a client
// sends wait in its socket, while the client's replies come from the input.
class Listener {
public:
    Listener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        Check(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
              ::listen(listener_, 16) == 0 &&
              ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0);
        port_ = ntohs(address.sin_port);
    }
    uint16_t port() const { return port_; }
    // The connection a client just made; closed by the caller.
    int accepted() const { return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
};

// A client of protocol `Client` whose server's bytes are the input.
template <typename Client>
class FedClient : public Client {
public:
    FedClient(const std::string& bytes, size_t chunk) : source_(bytes, chunk) {}
    int Receive(char* buffer, int size) override { return source_.Receive(buffer, size); }

    // Opens the connection to the listener and reads the greeting from the input; false when the
    // greeting did not come.
    bool open(const Listener& listener) {
        const int greeting = Client::Open("127.0.0.1", listener.port(), nullptr);
        if (Client::IsOpen()) peer_ = listener.accepted();
        return greeting != 0;
    }
    // The listener's side goes first, with a reset: no connection waits out TIME_WAIT, however
    // many inputs run.
    ~FedClient() override {
        if (peer_ < 0) return;
        const linger reset{1, 0};
        ::setsockopt(peer_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(peer_);
    }

private:
    FuzzSource source_;
    int peer_ = -1;
};

// Reads the reply of `request`, which must be the oldest owed, and checks the queue after it.
template <typename Client, typename Request>
int ReadChecked(Client& client, const Request& request) {
    const int owed = client.OwedReplies();
    Check(client.NextReplyIs(request));
    const int status = client.ReadReply(request);
    // One reply less, or none at all after a failed read.
    Check(client.OwedReplies() == owed - 1 || (status == 0 && client.OwedReplies() == 0));
    Check(client.replyBytesDropped() >= 0);
    return status;
}

// A request that is not the oldest owed reads nothing and changes nothing.
template <typename Client, typename Request>
void CheckRefusedRead(Client& client, const Request& request) {
    const int owed = client.OwedReplies();
    const int position = client.receivePosition();
    Check(client.ReadReply(request) == 0 && client.ErrorCode() == 16386);
    Check(client.OwedReplies() == owed && client.receivePosition() == position);
}

void PipelinedPop(const Listener& listener, const std::string& wire, size_t chunk) {
    using R = VqPopClient::Request;
    FedClient<VqPopClient> pop(wire, chunk);
    if (!pop.open(listener)) return;
    const R group[] = {R::Uidl(), R::List(), R::Top(1, 10), R::Retr(1), R::Quit()};
    for (const R& request : group) Check(pop.SendAhead(request));
    Check(pop.OwedReplies() == 5 && pop.UnsolicitedBytes() == 0);
    CheckRefusedRead(pop, R::Retr(1));
    Check(pop.Noop() == 0 && pop.ErrorCode() == 16386);
    for (const R& request : group) {
        if (pop.OwedReplies() == 0) break;
        const int status = ReadChecked(pop, request);
        Check(status != '+' || !request.dataFollows() ||
              pop.MultiLineResponse().length() <= wire.size());
        Check(pop.SingleLineResponse().length() <= VqCommandClient::kReplyLimit);
    }
    Check(pop.OwedReplies() == 0);
    Check(pop.UnsolicitedBytes() == pop.receiveCount() - pop.receivePosition());
}

void PipelinedSmtp(const Listener& listener, const std::string& wire, size_t chunk) {
    using R = VqSmtpClient::Request;
    FedClient<VqSmtpClient> smtp(wire, chunk);
    if (!smtp.open(listener)) return;
    const R envelope[] = {R::MailFrom("a@b.example"), R::RcptTo("c@d.example"), R::Data()};
    for (const R& request : envelope) Check(smtp.SendAhead(request));
    Check(!smtp.SendAhead(R::Rset()) && smtp.ErrorCode() == 16386);  // DATA ends the group
    CheckRefusedRead(smtp, R::Data());
    for (const R& request : envelope) {
        if (smtp.OwedReplies() == 0) break;
        ReadChecked(smtp, request);
        Check(smtp.Response().length() <= VqCommandClient::kReplyLimit);
    }
    if (smtp.OwedReplies() != 0) return;
    bool given = false;
    const auto body = [&given]() -> std::string_view {
        return std::exchange(given, true) ? std::string_view() : std::string_view(".x\r\n");
    };
    if (!smtp.SendDataAhead(body)) return;
    Check(smtp.SendAhead(R::Quit()));
    ReadChecked(smtp, R::EndOfData());
    if (smtp.OwedReplies() != 0) ReadChecked(smtp, R::Quit());
    Check(smtp.OwedReplies() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = 1 + bytes[0] * 37;
    const std::string wire(reinterpret_cast<const char*>(bytes + 1), size - 1);

    // Reader alone: every byte comes out once, in order, except an unterminated tail.
    {
        FuzzSource source(wire, chunk);
        VqLineReader reader;
        std::string seen;
        const char* line;
        int length;
        while (reader.ReadLine(source, line, length) == 0) {
            Check(length > 0 && length <= VqLineReader::kPieceSize);
            seen.append(line, static_cast<size_t>(length));
        }
        Check(wire.compare(0, seen.size(), seen) == 0);
        Check(seen.size() + static_cast<size_t>(reader.receiveCount() - reader.receivePosition()) ==
              wire.size());
    }

    // Stuff, then read back as a POP3 multi-line block.
    VqDotStuffer stuffer;
    std::string stuffed;
    char staging[1024];
    for (size_t at = 0; at < wire.size();) {
        const size_t piece = std::min<size_t>(1024, wire.size() - at);
        size_t produced = 0;
        const size_t consumed =
            stuffer.stage(wire.data() + at, piece, staging, sizeof staging, produced);
        Check(consumed > 0 && produced <= sizeof staging);
        stuffed.append(staging, produced);
        at += consumed;
    }
    const bool endsWithLineEnd = stuffer.endsWithLineEnd();
    stuffed += endsWithLineEnd ? ".\r\n" : "\r\n.\r\n";
    FuzzSource source(stuffed, chunk);
    VqLineReader reader;
    VqDotUnstuffer unstuffer;
    std::string data;
    const char* line;
    int length;
    bool ended = false;
    while (!ended && reader.ReadLine(source, line, length) == 0) {
        if (unstuffer.take(line, length)) {
            ended = true;
        } else {
            data.append(line, static_cast<size_t>(length));
        }
    }
    Check(ended);
    Check(data == (endsWithLineEnd ? wire : wire + "\r\n"));

    static const Listener listener;
    PipelinedPop(listener, wire, chunk);
    PipelinedSmtp(listener, wire, chunk);
    return 0;
}
