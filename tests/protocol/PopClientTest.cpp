// VqPopClient against a scripted server: exact command transcripts, statuses, multi-line data,
// cut and odd replies, refused arguments.
#include "protocol/VqPopClient.h"
#include "testing/doubles/ScriptedServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using S = ScriptedServer;

// Copies a VqString's bytes by length, so CR, LF and any non-text bytes survive.
std::string Str(const VqString& s) {
    return std::string(s.data(), s.length());
}

TEST(PopClient, SessionSendsTheExactCommandsAndReturnsStatuses) {
    // Each Send answers the line read just before it, so this script is the exact order of replies
    // the session below must consume.
    ScriptedServer server({
        S::Send("+OK ready\r\n"),
        S::ReadLine(),
        S::Send("+OK\r\n"),
        S::ReadLine(),
        S::Send("+OK logged in\r\n"),
        S::ReadLine(),
        S::Send("+OK 2 320\r\n"),
        S::ReadLine(),
        S::Send("-ERR Unknown command: LAST\r\n"),
        S::ReadLine(),
        S::Send("+OK 2 200\r\n"),
        S::ReadLine(),
        S::Send("+OK\r\nSubject: x\r\n\r\n..body\r\n.\r\n"),
        S::ReadLine(),
        S::Send("+OK 1 abc\r\n"),
        S::ReadLine(),
        S::Send("+OK\r\n1 abc\r\n2 def\r\n.\r\n"),
        S::ReadLine(),
        S::Send("+OK\r\n"),
        S::ReadLine(),
        S::Send("+OK\r\n"),
        S::ReadLine(),
        S::Send("+OK bye\r\n"),
    });
    {
        VqPopClient pop;
        // Open returns the greeting's status byte, '+' here.
        EXPECT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
        EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK ready\r\n");
        EXPECT_EQ(pop.User("alice"), '+');
        EXPECT_EQ(pop.LastCommand(), 1);
        EXPECT_EQ(pop.Pass("secret pw"), '+');
        // Statuses are the first reply byte as an int: 43 is '+' and 45 is '-'.
        EXPECT_EQ(pop.Stat(), 43);
        EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK 2 320\r\n");
        // An -ERR reply comes back as '-' rather than as a failure, and LastCommand still moves to
        // the command that was sent.
        EXPECT_EQ(pop.Last(), 45);
        EXPECT_EQ(pop.LastCommand(), 5);
        EXPECT_EQ(pop.List(2), '+');
        EXPECT_EQ(pop.Top(5, 10), '+');
        EXPECT_EQ(pop.LastCommand(), 12);
        // The wire line "..body" comes back as ".body", and the empty separator line is kept.
        EXPECT_EQ(Str(pop.MultiLineResponse()), "Subject: x\r\n\r\n.body\r\n");
        EXPECT_EQ(pop.Uidl(1), '+');
        // UIDL with a message number gets a single line; without one it reads the whole listing.
        EXPECT_EQ(pop.Uidl(), '+');
        EXPECT_EQ(Str(pop.MultiLineResponse()), "1 abc\r\n2 def\r\n");
        EXPECT_EQ(pop.Dele(1), '+');
        EXPECT_EQ(pop.Noop(), '+');
        EXPECT_EQ(pop.Quit(), '+');
        EXPECT_EQ(pop.LastCommand(), 3);
    }
    // The transcript has no line for Open, and PASS sends its argument, space included, unchanged.
    EXPECT_EQ(server.Transcript(),
              "USER alice\r\nPASS secret pw\r\nSTAT\r\nLAST\r\nLIST 2\r\nTOP 5 10\r\nUIDL 1\r\n"
              "UIDL\r\nDELE 1\r\nNOOP\r\nQUIT\r\n");
}

TEST(PopClient, OnlyListingsAndMessageTextReadADataBlock) {
    struct Case {
        const char* what;
        // Each case holds a lambda with no captures, which converts to this plain function
        // pointer.
        int (*call)(VqPopClient&);
        bool readsData;
    };
    // RETR and TOP, and LIST and UIDL without a number, read a data block. The numbered forms of
    // LIST and UIDL do not.
    const Case cases[] = {
        {"USER", [](VqPopClient& p) { return p.User("a"); }, false},
        {"PASS", [](VqPopClient& p) { return p.Pass("a"); }, false},
        {"STAT", [](VqPopClient& p) { return p.Stat(); }, false},
        {"LAST", [](VqPopClient& p) { return p.Last(); }, false},
        {"LIST", [](VqPopClient& p) { return p.List(); }, true},
        {"LIST n", [](VqPopClient& p) { return p.List(1); }, false},
        {"RETR n", [](VqPopClient& p) { return p.Retr(1); }, true},
        {"DELE n", [](VqPopClient& p) { return p.Dele(1); }, false},
        {"NOOP", [](VqPopClient& p) { return p.Noop(); }, false},
        {"RSET", [](VqPopClient& p) { return p.Rset(); }, false},
        {"APOP", [](VqPopClient& p) { return p.Apop("a", "b"); }, false},
        {"TOP n n", [](VqPopClient& p) { return p.Top(1, 0); }, true},
        {"UIDL", [](VqPopClient& p) { return p.Uidl(); }, true},
        {"UIDL n", [](VqPopClient& p) { return p.Uidl(1); }, false},
        {"QUIT", [](VqPopClient& p) { return p.Quit(); }, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh server whose one reply carries a single data line. A command that
        // reads data returns "line\r\n"; any other leaves MultiLineResponse empty.
        ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(), S::Send("+OK\r\nline\r\n.\r\n")});
        VqPopClient pop;
        ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
        EXPECT_EQ(c.call(pop), '+') << c.what;
        EXPECT_EQ(Str(pop.MultiLineResponse()), c.readsData ? "line\r\n" : "") << c.what;
    }
}

TEST(PopClient, RetrStopsAtTheTerminatingLineAndLeavesLaterDataBuffered) {
    // The RETR reply and one extra line arrive in a single send, so the extra line is already
    // buffered when RETR finishes.
    ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(),
                           S::Send("+OK 5 octets\r\nline\r\n.\r\n+OK next\r\n"), S::ReadLine()});
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    EXPECT_EQ(pop.Retr(1), '+');
    EXPECT_EQ(Str(pop.MultiLineResponse()), "line\r\n");
    // Reading stopped at the terminating line and left bytes in the receive buffer.
    EXPECT_LT(pop.receivePosition(), pop.receiveCount());
    EXPECT_EQ(pop.UnsolicitedBytes(), 10);                        // "+OK next" answers no command
    EXPECT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), 0);  // refused: already open
    // The refused Open records 16386 and leaves the open session usable.
    EXPECT_EQ(pop.ErrorCode(), 16386);
    EXPECT_EQ(pop.Noop(), '+');
    // NOOP's reply is taken from the bytes already buffered. The server's last ReadLine only
    // consumes the NOOP command itself.
    EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK next\r\n");
}

TEST(PopClient, DropInTheMiddleOfRetrDataReturnsZeroAndKeepsTheLinesRead) {
    ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(),
                           S::Send("+OK\r\nfirst\r\nsecond\r\npart"), S::Pause(50), S::Reset()});
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    // The connection resets while "part" still lacks its line end. Retr returns 0, keeps the two
    // whole lines and drops the fragment. Failure 7 is what RecordError gives a dropped
    // connection.
    EXPECT_EQ(pop.Retr(1), 0);
    EXPECT_EQ(Str(pop.MultiLineResponse()), "first\r\nsecond\r\n");
    EXPECT_EQ(pop.FailureCode(), 7);
}

TEST(PopClient, CrAndLfInTwoReceivesStillEndTheStatusLine) {
    // A 100 ms pause puts the CR and the LF in separate receives.
    ScriptedServer server({S::Send("+OK hi\r"), S::Pause(100), S::Send("\n")});
    VqPopClient pop;
    EXPECT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK hi\r\n");
}

TEST(PopClient, ABareLfEndsAStatusLineButNotADataLine) {
    // Data lines keep their bytes as sent: there only CR LF ends a line (RFC 1939 section 3).
    ScriptedServer server({S::Send("+OK hi\n"), S::ReadLine(), S::Send("+OK\na\n.\r\n.\r\n")});
    VqPopClient pop;
    // If the greeting's bare LF were not taken as a line end, the client would wait for more data
    // while the server waits for a command. Five seconds ends that standoff instead of the default
    // 90.
    pop.SetReceiveTimeout(5);
    EXPECT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK hi\n");
    EXPECT_EQ(pop.Retr(1), '+');
    // The lone LF keeps "a\n.\r\n" a single data line, so the first ".\r\n" is data and the second
    // ends the block.
    EXPECT_EQ(Str(pop.MultiLineResponse()), "a\n.\r\n");
}

TEST(PopClient, StatusIsTheFirstByteWhateverItIs) {
    // 0xff read as a signed char gives -1, and an empty line gives its CR, 13.
    const std::pair<std::string, int> cases[] = {
        {"+OK\r\n", 43}, {"-ERR no\r\n", 45}, {"OK\r\n", 'O'}, {"\xff\r\n", -1}, {"\r\n", 13}};
    for (const auto& [greeting, status] : cases) {
        // The server only sends the greeting. Open returns that greeting's first byte whether or
        // not it is '+' or '-'.
        ScriptedServer server({S::Send(greeting)});
        VqPopClient pop;
        EXPECT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), status) << greeting;
    }
}

TEST(PopClient, StatusLineLongerThanTheBufferIsReadWhole) {
    // A 20006-byte greeting, far past the reader's 8191-byte pieces, must still come back as one
    // response.
    const std::string greeting = "+OK " + std::string(20000, 'g') + "\r\n";
    ScriptedServer server({S::Send(greeting), S::ReadLine(), S::Send("+OK 1 2\r\n")});
    VqPopClient pop;
    EXPECT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    EXPECT_EQ(Str(pop.SingleLineResponse()), greeting);
    // The next reply parses normally, so no piece of the long line was left behind.
    EXPECT_EQ(pop.Stat(), '+');
    EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK 1 2\r\n");
}

TEST(PopClient, ObserverSeesEachDataLine) {
    // Each Notify reads the current data line through pop, so pop must be set before List runs.
    struct Collector : LineObserver {
        VqPopClient* pop = nullptr;
        std::vector<std::string> lines;
        void Notify() override { lines.push_back(Str(pop->MultiLineResponse())); }
    } collector;
    ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(), S::Send("+OK\r\na\r\n..b\r\n.\r\n")});
    VqPopClient pop;
    collector.pop = &pop;
    // SetObserver returns the observer it replaces, which is nullptr at first.
    EXPECT_EQ(pop.SetObserver(&collector), nullptr);
    ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    EXPECT_EQ(pop.List(), '+');
    // One notification per data line, each already unstuffed; the status line and the terminator
    // bring none.
    EXPECT_EQ(collector.lines, (std::vector<std::string>{"a\r\n", ".b\r\n"}));
    EXPECT_EQ(pop.SetObserver(nullptr), &collector);
}

TEST(PopClient, ArgumentWithLineBreakOrNulIsRefusedAndNothingIsSent) {
    ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(), S::Send("+OK\r\n")});
    {
        VqPopClient pop;
        ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
        // Each argument holds a CR, LF or NUL byte; the first would add a DELE line if it were
        // sent.
        const std::string_view bad[] = {"alice\r\nDELE 1", "a\nb", "a\rb",
                                        std::string_view("a\0b", 3)};
        for (std::string_view argument : bad) {
            // A refused call returns 0 instead of a status byte and records 16385.
            EXPECT_EQ(pop.User(argument), 0);
            EXPECT_EQ(pop.ErrorCode(), 16385);
            EXPECT_STREQ(pop.ErrorText(), "(VelquorinMail) bad parameter passed to function");
        }
        EXPECT_EQ(pop.Apop("bob", "digest\r\nQUIT"), 0);
        // After five refusals the session still works. The server's one ReadLine receives PASS, as
        // the transcript shows.
        EXPECT_EQ(pop.Pass("fine"), '+');
    }
    EXPECT_EQ(server.Transcript(), "PASS fine\r\n");
}

TEST(PopClient, StlsRefusedKeepsThePlainConnection) {
    ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(), S::Send("-ERR no TLS\r\n"),
                           S::ReadLine(), S::Send("+OK\r\n")});
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    // The -ERR reply to STLS comes back as 45 ('-'), and the session stays plain and usable.
    EXPECT_EQ(pop.Stls(), 45);
    EXPECT_EQ(pop.LastCommand(), 14);
    EXPECT_FALSE(pop.IsSslActive());
    EXPECT_EQ(pop.Noop(), '+');
}

TEST(PopClient, StlsAcceptedButHandshakeFailingGivesMinusOne) {
    // The server reads 5 bytes of the client's handshake and then closes, so TLS cannot start.
    ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(), S::Send("+OK Begin TLS\r\n"),
                           S::ReadBytes(5), S::Close()});
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    // -1 marks a failed TLS start rather than a status byte. Failure 2 is also what Open records
    // when the peer ends the handshake.
    EXPECT_EQ(pop.Stls(), -1);
    EXPECT_EQ(pop.FailureCode(), 2);
    EXPECT_FALSE(pop.IsSslActive());
}

}  // namespace

namespace {

// Commands sent ahead go out before any reply is read (the server answers only once it has all
// three); each reply is read by a call that names its own command, in the order they went out,
// and a call that names another, or any other operation while replies are owed, is refused
// without reading or sending anything.
TEST(PopClient, CommandsSentAheadAreReadInOrderEachByItsOwnCommand) {
    using R = VqPopClient::Request;
    // The three ReadLines in a row make the server hold its answers until all three commands are
    // in, so each SendAhead must send without reading.
    ScriptedServer server({
        S::Send("+OK ready\r\n"),
        S::ReadLine(),
        S::ReadLine(),
        S::ReadLine(),
        S::Send("+OK\r\n1 abc\r\n2 def\r\n.\r\n+OK\r\n1 10\r\n2 20\r\n.\r\n"
                "+OK\r\nSubject: one\r\n\r\n.\r\n"),
        S::ReadLine(),
        S::ReadLine(),
        S::Send("-ERR no such message\r\n+OK\r\n"),
        S::ReadLine(),
        S::Send("+OK bye\r\n"),
    });
    {
        VqPopClient pop;
        ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
        EXPECT_TRUE(pop.SendAhead(R::Uidl()));
        EXPECT_TRUE(pop.SendAhead(R::List()));
        EXPECT_TRUE(pop.SendAhead(R::Top(1, 10)));
        // OwedReplies counts commands sent whose replies have not been read yet.
        EXPECT_EQ(pop.OwedReplies(), 3);

        EXPECT_EQ(pop.ReadReply(R::Top(1, 10)), 0);  // UIDL's reply comes first
        EXPECT_EQ(pop.ErrorCode(), 16386);
        // While replies are owed, any other command is refused with the same code and nothing is
        // sent.
        EXPECT_EQ(pop.Noop(), 0);
        EXPECT_EQ(pop.ErrorCode(), 16386);
        EXPECT_TRUE(pop.NextReplyIs(R::Uidl()));
        EXPECT_EQ(pop.ReadReply(R::Uidl()), '+');
        EXPECT_EQ(Str(pop.MultiLineResponse()), "1 abc\r\n2 def\r\n");
        EXPECT_EQ(pop.UnsolicitedBytes(), 0);  // what is buffered belongs to replies owed
        EXPECT_EQ(pop.ReadReply(R::List()), '+');
        EXPECT_EQ(Str(pop.MultiLineResponse()), "1 10\r\n2 20\r\n");
        // TOP's data stops at its terminator; the empty line between header and body is kept.
        EXPECT_EQ(pop.ReadReply(R::Top(1, 10)), '+');
        EXPECT_EQ(Str(pop.MultiLineResponse()), "Subject: one\r\n\r\n");
        EXPECT_EQ(pop.OwedReplies(), 0);
        EXPECT_EQ(pop.ReadReply(R::Top(1, 10)), 0);  // nothing owed
        EXPECT_EQ(pop.ErrorCode(), 16386);

        // The server's next two ReadLines take these commands before it sends both answers
        // together.
        EXPECT_TRUE(pop.SendAhead(R::Top(7, 10)));
        EXPECT_TRUE(pop.SendAhead(R::Dele(2)));
        // DELE's reply sits behind TOP's, so it is not next.
        EXPECT_FALSE(pop.NextReplyIs(R::Dele(2)));
        // An -ERR reply carries no data block, so the bytes after it are DELE's reply.
        EXPECT_EQ(pop.ReadReply(R::Top(7, 10)), '-');
        EXPECT_EQ(Str(pop.SingleLineResponse()), "-ERR no such message\r\n");
        EXPECT_EQ(pop.ReadReply(R::Dele(2)), '+');
        EXPECT_TRUE(pop.SendAhead(R::Quit()));
        EXPECT_FALSE(pop.SendAhead(R::Noop()));  // nothing follows QUIT
        EXPECT_EQ(pop.ErrorCode(), 16386);
        EXPECT_EQ(pop.ReadReply(R::Quit()), '+');
        EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK bye\r\n");
        // Closed inside the scope, before the transcript is compared.
        pop.Close();
    }
    EXPECT_EQ(server.Transcript(), "UIDL\r\nLIST\r\nTOP 1 10\r\nTOP 7 10\r\nDELE 2\r\nQUIT\r\n");
}

// A failed read leaves no reply owed: none could be told from the rest of the stream, and the
// session must be able to say QUIT.
TEST(PopClient, AReadThatFailsForgetsTheRepliesOwed) {
    using R = VqPopClient::Request;
    // The server reads both commands, sends part of RETR's data with no terminator, and closes.
    ScriptedServer server({S::Send("+OK ready\r\n"), S::ReadLine(), S::ReadLine(),
                           S::Send("+OK\r\nFrom: a\r\n"), S::Close()});
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
    EXPECT_TRUE(pop.SendAhead(R::Retr(1)));
    EXPECT_TRUE(pop.SendAhead(R::Top(2, 10)));
    // The cut data makes ReadReply return 0.
    EXPECT_EQ(pop.ReadReply(R::Retr(1)), 0);
    EXPECT_EQ(pop.OwedReplies(), 0);
    // TOP's pending reply is dropped along with RETR's.
    EXPECT_FALSE(pop.NextReplyIs(R::Top(2, 10)));
}

}  // namespace
