// Duplicates (by UIDL and by Message-ID), mailboxes kept on the server, the UIDL switch file, and
// messages queued as their header with a warning (refused sender, size limit).
#include <gtest/gtest.h>

#include "engine/spool/QueueWriter.h"
#include "tests/flow/FlowHarness.h"

namespace {

// Builds a message whose Message-ID and body both carry i. Two calls with the same i give
// identical messages sharing one Message-ID; different values of i give distinct ones.
std::string Numbered(int i) {
    return Message("From: carol@else.example\nMessage-ID: <m" + std::to_string(i) +
                       "@else.example>\nTo: desk@office.example\n",
                   "Body " + std::to_string(i) + "\n");
}

// rfind from position 0 can match only at the start, so this counts the lines beginning with
// prefix; each bool adds 0 or 1.
int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& line : lines) n += line.rfind(prefix, 0) == 0;
    return n;
}

TEST(FlowDuplicates, KeptMailboxDownloadedTwiceGivesEachMessageOnce) {
    const std::string user = FreshPopUser();
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Numbered(i)));
    FlowHarness flow(user);
    flow.download();
    // Dovecot refuses LAST: the session starts at message 1 and relies on the UIDL store.
    EXPECT_TRUE(flow.pop3Logged("LAST command failed. Error--ERR Unknown command: LAST\r\n"));
    EXPECT_FALSE(flow.downloadError());
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 3u);

    // The server keeps messages, so the second check sees messages 1 to 3 again. Their UIDLs are
    // known, so three skips are logged and only message 4 is queued. That makes four pairs, while
    // the server still holds four messages.
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Numbered(4)));
    flow.download();
    EXPECT_FALSE(flow.downloadError());
    EXPECT_EQ(Count(flow.pop3Log(), "Skipping duplicate message. UIDL-"), 3);
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 4u);
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 4);

    Servers().recorder.Clear();
    EXPECT_EQ(flow.upload(Servers().recorder.Port()), 4);
    auto received = Servers().recorder.Messages();
    ASSERT_EQ(received.size(), 4u);
    std::vector<std::string> bodies;
    for (const auto& m : received) bodies.push_back(m.data);
    // Arrival order is not checked. The messages differ only in one digit of Message-ID and body,
    // so sorting puts them in order 1 to 4.
    std::sort(bodies.begin(), bodies.end());
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(bodies[i - 1], WithCrLf(Numbered(i)));
}

// A mailbox limited to two messages a check: each check queues two new ones, in order, and leaves
// the others on the server; a deleting mailbox deletes only what it queued.
TEST(FlowDuplicates, AMailboxsLimitPerCheckLeavesTheOthersForTheNextCheck) {
    for (bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "deleting" : "keeping");
        const std::string user = FreshPopUser();
        for (int i = 1; i <= 5; ++i) ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Numbered(i)));
        FlowHarness flow(user);
        flow.mailbox().deleteAfterDownload = deleting ? 1 : 0;
        flow.settings().messagesPerCheck = 2;
        flow.download();
        EXPECT_FALSE(flow.downloadError());
        EXPECT_TRUE(
            flow.pop3Logged("Stopping after 2 queued messages, this mailbox's limit for "
                            "one check; the others wait on the server"));
        // Pair names are the mailbox slot followed by the queue number, so the first check queues
        // messages 1 and 2 as "0-1" and "0-2".
        EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv"),
                  (std::vector<std::string>{"0-1.rcv", "0-2.rcv"}));
        // A deleting mailbox removes only the two it queued, leaving 3 of 5; a keeping mailbox
        // leaves all 5.
        EXPECT_EQ(Servers().dovecot.MessageCount(user), deleting ? 3 : 5);

        // Two more checks queue 3 and 4, then 5. In the keeping pass they skip the earlier
        // messages by UIDL without using up the limit. Only the first two checks log the limit
        // line, because the third has just one message left, below the limit of 2.
        flow.download();
        flow.download();
        EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 5u);
        EXPECT_EQ(FlowHarness::readQueueFile(flow.root() + "/RCV/0-5.rcv"), WithCrLf(Numbered(5)));
        EXPECT_EQ(Servers().dovecot.MessageCount(user), deleting ? 0 : 5);
        EXPECT_EQ(Count(flow.pop3Log(), "Stopping after 2 queued messages"), 2);
    }
}

// After a first check that keeps the message, deletion is switched on. The second check recognises
// the UIDL and removes the message without fetching it again and without a "Deleting Message"
// line, and no second pair appears.
TEST(FlowDuplicates, KnownUidlIsDeletedWithoutDownloadOnceDeletionIsOn) {
    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Numbered(1)));
    FlowHarness flow(user);
    flow.download();
    flow.mailbox().deleteAfterDownload = 1;
    flow.download();
    EXPECT_EQ(Count(flow.pop3Log(), "Skipping duplicate message. UIDL-"), 1);
    EXPECT_EQ(Count(flow.pop3Log(), "Deleting Message"), 0);
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 1u);
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 0);
}

TEST(FlowDuplicates, MessageIdIsRememberedOnlyWhenAddressFieldsWereRead) {
    for (std::uint32_t mode : {2u, 0u}) {
        SCOPED_TRACE(mode);
        const std::string user = FreshPopUser();
        ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Numbered(7)));
        ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Numbered(7)));
        FlowHarness flow(user);
        flow.mailbox().deleteAfterDownload = 1;
        flow.mailbox().distributionMode = mode;
        flow.download();
        EXPECT_FALSE(flow.downloadError());
        // With deletion on, both copies leave the server in either mode, including a skipped one.
        EXPECT_EQ(Servers().dovecot.MessageCount(user), 0);
        const bool remembered = mode == 2;
        EXPECT_EQ(flow.pop3Logged("Skipping duplicate message. Id-m7else.example"), remembered);
        EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), remembered ? 1u : 2u);
    }
}

TEST(FlowDuplicates, UidlSwitchFileTurnsTheStoreOff) {
    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Numbered(1)));
    FlowHarness flow(user);
    writeBytes(flow.folder().uidlSwitchFile(), "");
    // Kept on the server, without LAST and without the store, nothing tells what is new.
    flow.download();
    EXPECT_TRUE(flow.downloadError());
    EXPECT_TRUE(flow.pop3Logged("LAST command failed. Error--ERR Unknown command: LAST\r\n"));
    EXPECT_TRUE(flow.files(WorkFolder::Folder::Rcv, ".rcv").empty());

    // Once deletion is on, the message is fetched and removed, and no UIDL store file exists for
    // the user afterwards.
    flow.mailbox().deleteAfterDownload = 1;
    flow.download();
    EXPECT_TRUE(flow.pop3Logged("Downloading  Message Header 1 of 1"));
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 1u);
    EXPECT_FALSE(fileExists(flow.folder().uidlStore(user)));
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 0);
}

TEST(FlowSkipped, RefusedSenderAndOversizeAreQueuedAsHeaderWithWarning) {
    std::string body;
    // The full body has 40 lines. A message queued as its header carries only the first 10 of them
    // after the headers, and top holds those 10.
    for (int i = 1; i <= 40; ++i) body += "Line " + std::to_string(i) + " of a longish body.\n";
    std::string top;
    for (int i = 1; i <= 10; ++i) top += "Line " + std::to_string(i) + " of a longish body.\n";
    const std::string headers = "From: Spam <spam@bad.example>\nTo: desk@office.example\n";
    const std::string bigHeaders = "From: big@else.example\nTo: desk@office.example\n";
    const std::string smallHeaders = "From: small@else.example\nTo: desk@office.example\n";

    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message(headers, body)));
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message(bigHeaders, body)));
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message(smallHeaders, "Short.\n")));
    FlowHarness flow(user);
    // The senders file lists the address upper-cased with a CRLF line end, and the lower-case From
    // address still matches it.
    writeBytes(flow.folder().sendersFile(), "SPAM@BAD.EXAMPLE\r\n");
    // The 40-line message exceeds this limit of 1; the one-line message does not.
    flow.mailbox().maxSize = 1;
    flow.mailbox().deleteAfterDownload = 1;
    flow.download();
    EXPECT_FALSE(flow.downloadError());
    EXPECT_TRUE(flow.pop3Logged("Skipping message download due to unathurised sender"));
    EXPECT_TRUE(flow.pop3Logged("Skipping message download. Size more then specified limit"));
    // All three messages leave the server, including the two queued only as their header.
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 0);

    auto messages = flow.files(WorkFolder::Folder::Rcv, ".rcv");
    ASSERT_EQ(messages.size(), 3u);
    const std::string rcv = flow.folder().folder(WorkFolder::Folder::Rcv) + "/";
    // The refused message and the oversize message are stored as their headers and first 10 lines,
    // followed by the warning text for their reason. The small message is stored whole with no
    // warning.
    const std::string expected[] = {
        WithCrLf(Message(headers, top)) +
            QueueWriter::warningText(QueueWriter::Warning::RefusedSender),
        WithCrLf(Message(bigHeaders, top)) +
            QueueWriter::warningText(QueueWriter::Warning::OverSizeLimit),
        WithCrLf(Message(smallHeaders, "Short.\n")),
    };
    for (int i = 0; i < 3; ++i) {
        // Files follow the queue numbers 1, 2, 3 of mailbox slot 0.
        EXPECT_EQ(readBytes(rcv + "0-" + std::to_string(i + 1) + ".rcv"),
                  TextMode::encode(expected[i]));
    }
}

}  // namespace
