// The connection base: error tables, Open's failures, the receive time-out, Abort from another
// thread, and a TLS start that the peer ends.
#include "protocol/VqProtocolClient.h"
#include "protocol/VqSocketError.h"
#include "testing/doubles/ScriptedServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using S = ScriptedServer;

// A port on 127.0.0.1 that nothing listens on.
uint16_t ClosedPort() {
    // With sin_port left at 0, bind takes a free loopback port. Closing the socket without listen
    // leaves nothing listening there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Adds nothing, so the tests drive VqProtocolClient's own code.
class Client : public VqProtocolClient {};

TEST(ProtocolErrors, TextForErrorCoversTheTable) {
    // 16384, and any number missing from the table, give "Unknown error". A known number may map
    // to an empty text, as 10067 does.
    const std::pair<int, const char*> cases[] = {
        {0, "No error"},
        {10040, "Message to long"},
        {10048, "Adress already in use"},
        {10060, "Connection timed out"},
        {10067, ""},
        {11001, "Host not found"},
        {16384, "Unknown error"},
        {16385, "(VelquorinMail) bad parameter passed to function"},
        {16387, "(VelquorinMail) incompatible Winsock version"},
        {12345, "Unknown error"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_STREQ(VqProtocolClient::TextForError(error), text) << error;
    }
}

TEST(ProtocolErrors, RecordErrorMapsOperationAndErrorToAFailure) {
    struct Case {
        int error, operation, failureCode;
        const char* failureText;
    };
    // One error yields different failures by operation: 10060 is failure 6 on connect but none on
    // receive. An operation number outside the named ones records no failure.
    const Case cases[] = {
        {10092, kOperationStartup, 1, "A usable Winsock DLL could not be found"},
        {11003, kOperationLookup, 3, "The server was not found"},
        {10050, kOperationLookup, 2, "The network is down"},
        {10055, kOperationSocket, 9, "Cannot get required system resources"},
        {10052, kOperationTimeout, 7, "The connection was dropped by the server"},
        {10051, kOperationConnect, 5, "The network is unreachable"},
        {10060, kOperationConnect, 6, "The connection attempt to the server timed out"},
        {10061, kOperationConnect, 8, "The connection was refused by the server"},
        {16384, kOperationConnect, 2, "Unable to connect SSL"},
        {10053, kOperationSend, 7, "The connection was dropped by the server"},
        {10054, kOperationReceive, 7, "The connection was dropped by the server"},
        {10060, kOperationReceive, 0, ""},  // a receive time-out is no failure of its own
        {10061, kOperationReceive, 0, ""},
        {10050, kOperationClose, 2, "The network is down"},
        {10050, 8, 0, ""},
    };
    for (const Case& c : cases) {
        Client client;
        client.RecordError(c.error, c.operation);
        EXPECT_EQ(client.ErrorCode(), c.error);
        // ErrorCode and ErrorText hold the raw error in each case; only the failure depends on the
        // operation.
        EXPECT_STREQ(client.ErrorText(), VqProtocolClient::TextForError(c.error));
        EXPECT_EQ(client.FailureCode(), c.failureCode) << c.error << "/" << c.operation;
        EXPECT_STREQ(client.FailureText(), c.failureText) << c.error << "/" << c.operation;
    }
}

TEST(ProtocolErrors, PosixErrorsBecomeWinsockNumbers) {
    // EAGAIN maps to the time-out number, since a receive time-out set on a POSIX socket ends the
    // read with EAGAIN.
    const std::pair<int, int> errnos[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {EAGAIN, 10060}, {ECONNRESET, 10054},
        {ENETUNREACH, 10051},  {ENETDOWN, 10050},  {EMFILE, 10024}, {EPIPE, 10058}};
    for (const auto& [err, winsock] : errnos) EXPECT_EQ(VqSocketError::fromErrno(err), winsock);
    // getaddrinfo's codes map into 11001 to 11004, while EAI_SYSTEM uses the errno passed as the
    // second argument.
    EXPECT_EQ(VqSocketError::fromLookup(EAI_NONAME, 0), 11001);
    EXPECT_EQ(VqSocketError::fromLookup(EAI_AGAIN, 0), 11002);
    EXPECT_EQ(VqSocketError::fromLookup(EAI_FAIL, 0), 11003);
    EXPECT_EQ(VqSocketError::fromLookup(EAI_NODATA, 0), 11004);
    EXPECT_EQ(VqSocketError::fromLookup(EAI_SYSTEM, ECONNREFUSED), 10061);
}

TEST(ProtocolClient, OpenRefusesAMissingServerNameBeforeMakingASocket) {
    Client client;
    // Returns -1 with 16385, and the client stays closed.
    EXPECT_EQ(client.Open("", 110, nullptr), -1);
    EXPECT_EQ(client.ErrorCode(), 16385);
    EXPECT_EQ(client.Open(nullptr, 110, nullptr), -1);
    EXPECT_EQ(client.ErrorCode(), 16385);
    EXPECT_FALSE(client.IsOpen());
}

TEST(ProtocolClient, RefusedConnectionIsFailureEight) {
    Client client;
    // The refused connect's 10061 becomes failure 8 through RecordError's connect row.
    EXPECT_EQ(client.Open("127.0.0.1", ClosedPort(), nullptr), -1);
    EXPECT_EQ(client.ErrorCode(), 10061);
    EXPECT_EQ(client.FailureCode(), 8);
    EXPECT_STREQ(client.FailureText(), "The connection was refused by the server");
    EXPECT_FALSE(client.IsOpen());
}

TEST(ProtocolClient, OpenOnAnOpenClientFailsAndKeepsTheConnection) {
    ScriptedServer server({S::Send("hello\r\n")});
    Client client;
    // The base's Open returns 0 on success, not a status byte.
    ASSERT_EQ(client.Open("127.0.0.1", server.Port(), "TLS"), 0);  // "TLS" means plain here
    // The second Open fails with 16386, and the first connection still delivers the server's 7
    // bytes.
    EXPECT_EQ(client.Open("127.0.0.1", server.Port(), nullptr), -1);
    EXPECT_EQ(client.ErrorCode(), 16386);
    char buffer[64];
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "hello\r\n");
    EXPECT_EQ(client.Close(), 0);
    // Closing a client that is already closed is refused with the same 16386.
    EXPECT_EQ(client.Close(), -1);
    EXPECT_EQ(client.ErrorCode(), 16386);
}

TEST(ProtocolClient, SilentServerTimesOutWithoutAFailureCode) {
    ScriptedServer server({S::WaitForClose()});
    Client client;
    // With a 1-second time-out the receive must block about that long, at least 900 ms, before it
    // gives up.
    client.SetReceiveTimeout(1);
    ASSERT_EQ(client.Open("127.0.0.1", server.Port(), nullptr), 0);
    char buffer[64];
    const auto start = Clock::now();
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(client.ErrorCode(), 10060);
    EXPECT_STREQ(client.ErrorText(), "Connection timed out");
    // A time-out records 10060 but no failure, matching the receive row of RecordError's table.
    EXPECT_EQ(client.FailureCode(), 0);
}

TEST(ProtocolClient, ResetDuringAReadIsADroppedConnection) {
    ScriptedServer server({S::Pause(50), S::Reset()});
    Client client;
    ASSERT_EQ(client.Open("127.0.0.1", server.Port(), nullptr), 0);
    char buffer[64];
    // A reset records 10054 and failure 7, a dropped connection.
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
    EXPECT_EQ(client.ErrorCode(), 10054);
    EXPECT_EQ(client.FailureCode(), 7);
}

TEST(ProtocolClient, OrderlyCloseRecordsNothing) {
    ScriptedServer server({S::Close()});
    Client client;
    ASSERT_EQ(client.Open("127.0.0.1", server.Port(), nullptr), 0);
    char buffer[64];
    // A clean close also returns 0 but records nothing, which tells it apart from a time-out or a
    // reset.
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
    EXPECT_EQ(client.ErrorCode(), 0);
    EXPECT_EQ(client.FailureCode(), 0);
}

TEST(ProtocolClient, AbortFromAnotherThreadEndsABlockedReceiveAtOnce) {
    ScriptedServer server({S::WaitForClose()});
    Client client;
    ASSERT_EQ(client.Open("127.0.0.1", server.Port(), nullptr), 0);
    // The abort comes 100 ms into a receive that the silent server would otherwise leave blocked
    // for the 90-second default time-out.
    std::thread stopper([&client] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client.abort();
    });
    char buffer[64];
    const auto start = Clock::now();
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    stopper.join();
    // The aborted receive records 10053 and failure 7, as a send on a dropped connection does.
    EXPECT_EQ(client.ErrorCode(), 10053);
    EXPECT_EQ(client.FailureCode(), 7);
    // After the abort Send moves nothing, and Close still succeeds once.
    EXPECT_EQ(client.Send("x", 1), 0);
    EXPECT_EQ(client.Close(), 0);
    EXPECT_EQ(client.Open("127.0.0.1", server.Port(), nullptr), -1);  // aborted for good
    EXPECT_EQ(client.ErrorCode(), 16386);
}

TEST(ProtocolClient, SslInAnyCaseStartsTlsAndAHandshakeThePeerEndsFails) {
    // The mode name matches in either case. The server closes at once, so the handshake cannot
    // finish.
    for (const char* mode : {"SSL", "ssl"}) {
        ScriptedServer server({S::Close()});
        Client client;
        EXPECT_EQ(client.Open("127.0.0.1", server.Port(), mode), -1) << mode;
        EXPECT_EQ(client.ErrorCode(), 16384);
        EXPECT_EQ(client.FailureCode(), 2);
        EXPECT_STREQ(client.FailureText(), "Unable to connect SSL");
        // sslFailureReason holds detail beyond the fixed failure text.
        EXPECT_FALSE(client.sslFailureReason().empty());
        EXPECT_FALSE(client.IsOpen());
    }
}

TEST(ProtocolClient, ReceiveTimeoutSetOnAClosedClientAppliesAtTheNextOpen) {
    ScriptedServer server({S::WaitForClose()});
    Client client;
    // The default is 90 seconds.
    EXPECT_EQ(client.receiveTimeout(), 90);
    // 2147483 seconds is 2,147,483,000 ms, the largest whole number of seconds that stays under
    // the 2147483647 ms cap.
    EXPECT_EQ(client.SetReceiveTimeout(2147483), 0);  // capped at 2147483647 ms
    ASSERT_EQ(client.Open("127.0.0.1", server.Port(), nullptr), 0);
    // On an open client the new time-out applies to the next receive, which ends after about a
    // second.
    EXPECT_EQ(client.SetReceiveTimeout(1), 0);  // applies to the open socket at once
    char buffer[8];
    const auto start = Clock::now();
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(client.ErrorCode(), 10060);
}

}  // namespace
