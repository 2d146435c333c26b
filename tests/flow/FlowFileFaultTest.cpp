// The paths where mail could be lost because a file step failed, reached through a faulty file
// system in front of a real work folder (no full disks, mounts or file modes, so they run as
// root too): the flush before QUIT, the queue counter, a full spool disk, a duplicate store that
// cannot be updated and the move of a sent pair into XMT. What was not safely queued stays on
// the server and makes the session's result an error; what was sent is not sent again in the
// same pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "testing/doubles/FaultyFileSystem.h"
#include "tests/flow/FlowHarness.h"

namespace {

using Step = FaultyFileSystem::Step;

const std::string kFirst = Message("From: carol@else.example\n", "first\n");
const std::string kSecond = Message("From: dave@else.example\n", "second\n");

class FlowFileFaults : public testing::Test {
protected:
    // A mailbox holding both messages, downloaded and deleted on the server at QUIT.
    void SetUp() override {
        user = FreshPopUser();
        ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, kFirst));
        ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, kSecond));
        flow = std::make_unique<FlowHarness>(user, std::string(), files);
        flow->mailbox().deleteAfterDownload = 1;
    }
    std::size_t InRcv() const { return flow->files(WorkFolder::Folder::Rcv, ".rcv").size(); }

    std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();
    std::string user;
    std::unique_ptr<FlowHarness> flow;
};

TEST_F(FlowFileFaults, AFailedFlushBeforeQuitUndoesTheDeletions) {
    files->fail(Step::Sync, "/RCV", EIO);
    flow->download();
    EXPECT_TRUE(flow->downloadError());
    EXPECT_TRUE(flow->pop3Logged("Deleting Message 2 of 2"));
    const std::vector<std::string> log = flow->pop3Log();
    const auto unsafe = std::find(log.begin(), log.end(),
                                  "Unable to flush queue files to disk; messages are kept on the "
                                  "server");
    ASSERT_NE(unsafe, log.end());
    EXPECT_EQ(*(unsafe + 1), "Logout from mailbox");
    // RSET went before QUIT: the server deleted nothing.
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 2);
    EXPECT_EQ(InRcv(), 2u);

    // The stores forgot both messages: the next session takes them again rather than deleting
    // them as queued, as their pairs may never have reached the disk.
    files->heal();
    flow->download();
    EXPECT_FALSE(flow->downloadError());
    EXPECT_TRUE(flow->pop3Logged("Deleting Message 2 of 2"));
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 0);
    EXPECT_EQ(InRcv(), 4u);
}

TEST_F(FlowFileFaults, AStoreThatCannotBeUpdatedEndsTheQueueingUntilItCanBe) {
    flow->mailbox().deleteAfterDownload = 0;
    files->fail(Step::Rename, "/UIDL/", EIO);
    flow->download();
    EXPECT_TRUE(flow->downloadError());
    // The store's temporary file is the one that could not take its place.
    const std::string store = flow->root() + "/UIDL/U-" + user + ".tmp";
    EXPECT_TRUE(flow->pop3Logged("Unable to update " + store +
                                 ": Input/output error; no further messages are taken from "
                                 "this mailbox"));
    EXPECT_EQ(InRcv(), 1u);

    // Nothing is queued while the store stays unwritable, however often the mailbox is read.
    for (int run = 0; run < 2; ++run) {
        flow->download();
        EXPECT_TRUE(flow->downloadError());
        EXPECT_EQ(InRcv(), 1u);
    }

    files->heal();
    flow->download();
    EXPECT_FALSE(flow->downloadError());
    EXPECT_EQ(InRcv(), 2u);
    flow->download();
    EXPECT_EQ(InRcv(), 2u);
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 2);
}

TEST_F(FlowFileFaults, AnUnwritableCounterQueuesOneMessageAndLeavesTheNextOnTheServer) {
    files->fail(Step::Write, "rxnumber.cnt", ENOSPC);
    flow->download();
    // Every draw gives queue number 1 again, and its pair is waiting.
    EXPECT_TRUE(flow->pop3Logged("Unable to create queue file " + flow->root() + "/RCV/0-1.rcp"));
    EXPECT_TRUE(flow->pop3Logged("Deleting Message 1 of 2"));
    EXPECT_FALSE(flow->pop3Logged("Deleting Message 2 of 2"));
    EXPECT_EQ(flow->files(WorkFolder::Folder::Rcv, ""),
              (std::vector<std::string>{"0-1.rcp", "0-1.rcv"}));
    EXPECT_EQ(FlowHarness::readQueueFile(flow->root() + "/RCV/0-1.rcv"), WithCrLf(kFirst));
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 1);
    EXPECT_TRUE(flow->downloadError());  // the second message was left for an error
}

TEST_F(FlowFileFaults, AFullSpoolDiskLeavesTheMessageOnTheServer) {
    // The recipient file fits, the message file does not.
    files->fail(Step::Write, ".partial", ENOSPC);
    flow->download();
    EXPECT_TRUE(flow->pop3Logged("Unable to create queue file " + flow->root() + "/RCV/0-1.rcv"));
    EXPECT_FALSE(flow->pop3Logged("Deleting Message 1 of 2"));
    EXPECT_TRUE(flow->files(WorkFolder::Folder::Rcv, "").empty());  // no half pair
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 2);
    EXPECT_TRUE(flow->downloadError());
}

TEST_F(FlowFileFaults, APairThatCannotBeMovedIntoXmtStaysInRcvAndIsSentOnceInThePass) {
    flow->mailbox().recipient.assign("DESK@LAN.EXAMPLE");
    flow->download();
    ASSERT_EQ(InRcv(), 2u);
    Servers().recorder.Clear();

    files->fail(Step::Rename, "/XMT/0-1.", EIO);
    EXPECT_EQ(flow->upload(Servers().recorder.Port()), 2);
    EXPECT_EQ(Servers().recorder.Messages().size(), 2u);
    EXPECT_EQ(flow->files(WorkFolder::Folder::Rcv, ""),
              (std::vector<std::string>{"0-1.rcp", "0-1.rcv"}));
    EXPECT_EQ(flow->files(WorkFolder::Folder::Xmt, ""),
              (std::vector<std::string>{"0-2.rcp", "0-2.rcv"}));
}

}  // namespace
