// What a POP3 listing may hold that a real server gives only by mistake, played by a scripted
// server: one UID given to two messages, and LIST sizes that are negative, unreadable or beyond
// 32 bits.
#include <gtest/gtest.h>

#include "engine/stores/DuplicateStores.h"
#include "testing/doubles/ScriptedServer.h"
#include "tests/flow/FlowHarness.h"

namespace {

using S = ScriptedServer;

// A script for a session that answers each command in turn with the given reply, after the
// greeting, USER and PASS.
std::vector<S::Step> Session(const std::vector<std::string>& replies) {
    std::vector<S::Step> steps = {S::Send("+OK ready\r\n"), S::ReadLine(), S::Send("+OK\r\n"),
                                  S::ReadLine(), S::Send("+OK\r\n")};
    for (const std::string& reply : replies) {
        steps.push_back(S::ReadLine());
        steps.push_back(S::Send(reply));
    }
    return steps;
}

std::string Mail(int i) {
    return "From: carol@else.example\r\nTo: desk@office.example\r\nMessage-ID: <m" +
           std::to_string(i) + "@else.example>\r\n\r\nBody " + std::to_string(i) + "\r\n";
}

std::string DataReply(const std::string& text) {
    return "+OK\r\n" + text + ".\r\n";
}

TEST(FlowListing, TwoMessagesWithOneUidAreBothDownloadedAndTheUidIsNotStored) {
    ScriptedServer server(Session({
        "+OK 2 200\r\n",                    // STAT
        DataReply("TOP\r\nUIDL\r\n"),       // CAPA: no PIPELINING, so one step at a time
        DataReply("1 same\r\n2 same\r\n"),  // UIDL
        "+OK 1 same\r\n",                   // UIDL 1
        "+OK 1 100\r\n",                    // LIST 1
        DataReply(Mail(1)),                 // TOP 1 10
        DataReply(Mail(1)),                 // RETR 1
        "+OK\r\n",                          // DELE 1
        "+OK 2 same\r\n",                   // UIDL 2
        "+OK 2 100\r\n",                    // LIST 2
        DataReply(Mail(2)),                 // TOP 2 10
        DataReply(Mail(2)),                 // RETR 2
        "+OK\r\n",                          // DELE 2
        "+OK\r\n",                          // QUIT
    }));
    FlowHarness flow("scripted");
    flow.mailbox().server.assign("127.0.0.1:" + std::to_string(server.Port()));
    flow.mailbox().deleteAfterDownload = 1;
    flow.download();
    const std::string transcript = server.Transcript();
    EXPECT_NE(transcript.find("RETR 2\r\n"), std::string::npos) << transcript;
    EXPECT_FALSE(flow.downloadError());
    EXPECT_FALSE(flow.pop3Logged("Skipping duplicate message. UIDL-same"));
    ASSERT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv"),
              (std::vector<std::string>{"0-1.rcv", "0-2.rcv"}));
    EXPECT_EQ(FlowHarness::readQueueFile(flow.root() + "/RCV/0-2.rcv"), Mail(2));
    // Should one of them stay on the server, its UID alone would wrongly call it queued.
    std::optional<MailboxStores> stores =
        DuplicateStores(flow.folder(), flow.config()).forMailbox(0);
    ASSERT_TRUE(stores->load().ok());
    EXPECT_FALSE(stores->isDuplicateUidl("same"));
}

TEST(FlowListing, SizesAreReadAs64BitsAndAnUnusableSizeIsOverTheLimit) {
    ScriptedServer server(Session({
        "+OK 3 0\r\n",           // STAT
        "-ERR unknown\r\n",      // CAPA
        "+OK 1 -5\r\n",          // LIST 1
        DataReply(Mail(1)),      // TOP 1 10
        "+OK\r\n",               // DELE 1
        "+OK 2 many\r\n",        // LIST 2
        DataReply(Mail(2)),      // TOP 2 10
        "+OK\r\n",               // DELE 2
        "+OK 3 2147483648\r\n",  // LIST 3
        DataReply(Mail(3)),      // TOP 3 10
        "+OK\r\n",               // DELE 3
        "+OK\r\n",               // QUIT
    }));
    FlowHarness flow("scripted");
    writeBytes(flow.root() + "/disable.uidl", "");
    flow.mailbox().server.assign("127.0.0.1:" + std::to_string(server.Port()));
    flow.mailbox().deleteAfterDownload = 1;
    flow.mailbox().maxSize = 100;
    flow.download();
    const std::string transcript = server.Transcript();
    EXPECT_EQ(transcript.find("RETR"), std::string::npos) << transcript;
    EXPECT_FALSE(flow.downloadError());
    int skipped = 0;
    for (const auto& line : flow.pop3Log()) {
        skipped += line == "Skipping message download. Size more then specified limit";
    }
    EXPECT_EQ(skipped, 3);
    EXPECT_TRUE(flow.pop3Logged("Message From CAROL@ELSE.EXAMPLE of 2147483648 bytes"));
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 3u);
}

}  // namespace
