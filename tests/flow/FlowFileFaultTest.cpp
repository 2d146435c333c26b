// The paths where mail could be lost because a file step failed, reached through a faulty file
// system in front of a real work folder (no full disks, mounts or file modes, so they run as
// root too): the flush before QUIT, the queue counter, a full spool disk, a duplicate store that
// cannot be updated and the move of a sent pair into XMT. What was not safely queued stays on
// the server and makes the session's result an error; what was sent is not sent again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "engine/spool/WaitingPairs.h"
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
    files->fail(Step::SyncFileSystem, "/RCV", EIO);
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
    // Pairs whose bytes may never have reached the disk are never published, and go.
    EXPECT_TRUE(flow->files(WorkFolder::Folder::Rcv, "").empty());

    // The stores forgot both messages: the next session takes them, once each.
    files->heal();
    flow->download();
    EXPECT_FALSE(flow->downloadError());
    EXPECT_TRUE(flow->pop3Logged("Deleting Message 2 of 2"));
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 0);
    EXPECT_EQ(InRcv(), 2u);
}

// The moves to XMT are made durable before the pass ends, in one sync for the pass rather than
// one per pair; a sync that fails is an error of the pass, the mails stay filed. (The file
// system's syncs all go through the descriptor kept on RCV, synced first: its faults and counts
// are RCV's.)
TEST_F(FlowFileFaults, AnUploadPassMakesItsMovesDurableInOneSync) {
    flow->download();
    ASSERT_EQ(InRcv(), 2u);
    Servers().recorder.Clear();
    const int syncsBefore = files->count(Step::SyncFileSystem, "/RCV");
    EXPECT_EQ(flow->upload(Servers().recorder.Port()), 2);
    EXPECT_EQ(files->count(Step::SyncFileSystem, "/RCV") - syncsBefore, 1);
    EXPECT_EQ(flow->uploadErrors(), 0);

    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, kFirst));
    flow->download();
    files->fail(Step::SyncFileSystem, "/RCV", EIO);
    EXPECT_EQ(flow->upload(Servers().recorder.Port()), 1);
    EXPECT_EQ(flow->uploadErrors(), 1);
    EXPECT_TRUE(flow->smtpLogged("Unable to make the filed mails durable: " +
                                 Status::ioError(flow->root() + "/XMT", EIO).toString() +
                                 "; should the power fail now, they may be sent again"));
    EXPECT_EQ(flow->files(WorkFolder::Folder::Xmt, ".rcv").size(), 3u);
}

TEST_F(FlowFileFaults, AStoreThatCannotBeWrittenQueuesEachMessageOnceUntilItCanBe) {
    flow->mailbox().deleteAfterDownload = 0;
    files->fail(Step::Rename, "/UIDL/", EIO);
    flow->download();
    EXPECT_TRUE(flow->downloadError());
    // The store's temporary file is the one that could not take its place.
    const std::string store = flow->root() + "/UIDL/U-" + user + ".tmp";
    EXPECT_TRUE(flow->pop3Logged("Unable to update " + store +
                                 ": Input/output error; no further messages are taken from "
                                 "this mailbox"));
    EXPECT_EQ(InRcv(), 2u);

    // The ids files beside the pairs keep their keys: however often the mailbox is read while
    // the store stays unwritable, nothing is queued twice, and each session says so.
    for (int run = 0; run < 2; ++run) {
        flow->download();
        EXPECT_TRUE(flow->downloadError());
        EXPECT_EQ(InRcv(), 2u);
    }

    files->heal();
    flow->download();
    EXPECT_FALSE(flow->downloadError());
    EXPECT_TRUE(flow->files(WorkFolder::Folder::Rcv, ".ids").empty());
    flow->download();
    EXPECT_EQ(InRcv(), 2u);
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 2);
}

TEST_F(FlowFileFaults, ASessionReadsAndWritesTheStoreOnceWhateverTheNumberOfMessages) {
    flow->mailbox().deleteAfterDownload = 0;
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: erin@else.example\n", "3\n")));
    flow->download();
    EXPECT_EQ(InRcv(), 3u);
    EXPECT_EQ(files->count(Step::OpenRead, "/UIDL/"), 1);
    EXPECT_EQ(files->count(Step::Rename, "/UIDL/"), 1);
    EXPECT_TRUE(flow->files(WorkFolder::Folder::Rcv, ".ids").empty());

    flow->download();  // only known messages: nothing to write
    EXPECT_EQ(InRcv(), 3u);
    EXPECT_EQ(files->count(Step::OpenRead, "/UIDL/"), 2);
    EXPECT_EQ(files->count(Step::Rename, "/UIDL/"), 1);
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

// The server accepted both pairs but the first cannot go into XMT: it is sent once, reported with
// the reason, counted as an error of the pass and never sent again, even once the disk is healed.
class UnmovablePair : public FlowFileFaults {
protected:
    void UploadWithTheFirstUnmovable(const std::string& renameFault) {
        flow->mailbox().recipient.assign("DESK@LAN.EXAMPLE");
        flow->download();
        ASSERT_EQ(InRcv(), 2u);
        Servers().recorder.Clear();

        files->fail(Step::Rename, renameFault, EIO);
        EXPECT_EQ(flow->upload(Servers().recorder.Port()), 2);
        EXPECT_EQ(Servers().recorder.Messages().size(), 2u);
        EXPECT_EQ(flow->uploadErrors(), 1);
        EXPECT_EQ(flow->files(WorkFolder::Folder::Xmt, ""),
                  (std::vector<std::string>{"0-2.rcp", "0-2.rcv"}));
        files->heal();
    }
    // The lines the pass logged from the failed filing on, up to "Bye server".
    std::vector<std::string> FilingLines() const {
        const std::vector<std::string> log = flow->smtpLog();
        auto from = std::find(log.begin(), log.end(),
                              "Unable to save mail in file " + flow->root() + "/XMT/0-1.rcv");
        return {from, std::find(from, log.end(), "Bye server")};
    }
    void ExpectNotSentAgain() {
        EXPECT_EQ(flow->upload(Servers().recorder.Port()), 0);
        EXPECT_EQ(Servers().recorder.Messages().size(), 2u);
        const std::vector<std::string> log = flow->smtpLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "File 0-1 found"), 1);
    }
    std::string RcvMessage() const { return flow->root() + "/RCV/0-1.rcv"; }
};

TEST_F(UnmovablePair, IsMarkedAsSentInRcv) {
    UploadWithTheFirstUnmovable("/XMT/0-1.");
    EXPECT_EQ(FilingLines(),
              (std::vector<std::string>{
                  "Unable to save mail in file " + flow->root() + "/XMT/0-1.rcv",
                  "Move error: " + Status::ioError(RcvMessage(), EIO).toString(),
                  "Mail left in file " + RcvMessage() + ".sent; it is not sent again"}));
    EXPECT_EQ(flow->files(WorkFolder::Folder::Rcv, ""),
              (std::vector<std::string>{"0-1.rcp.sent", "0-1.rcv.sent"}));
    ExpectNotSentAgain();
}

TEST_F(UnmovablePair, WhoseRecipientFileAloneStaysBehindIsSavedAndItsRecipientFileMarked) {
    flow->mailbox().recipient.assign("DESK@LAN.EXAMPLE");
    flow->download();
    Servers().recorder.Clear();
    files->fail(Step::Rename, "/XMT/0-1.rcp", EIO);
    EXPECT_EQ(flow->upload(Servers().recorder.Port()), 2);
    EXPECT_EQ(flow->uploadErrors(), 1);
    const std::string saved = "Mail saved in file " + flow->root() + "/XMT/0-1.rcv";
    const std::vector<std::string> log = flow->smtpLog();
    const auto filing = std::find(log.begin(), log.end(), saved);
    ASSERT_NE(filing, log.end());
    EXPECT_EQ(*(filing + 1),
              "Move error: " + Status::ioError(flow->root() + "/RCV/0-1.rcp", EIO).toString());
    EXPECT_EQ(*(filing + 2), "Bye server");
    EXPECT_EQ(flow->files(WorkFolder::Folder::Rcv, ""), (std::vector<std::string>{"0-1.rcp.sent"}));
    EXPECT_EQ(flow->files(WorkFolder::Folder::Xmt, ".rcv"),
              (std::vector<std::string>{"0-1.rcv", "0-2.rcv"}));
}

TEST_F(UnmovablePair, ThatCannotBeMarkedEitherIsRememberedWhileTheGatewayRuns) {
    UploadWithTheFirstUnmovable("/0-1.");
    EXPECT_EQ(FilingLines(), (std::vector<std::string>{
                                 "Unable to save mail in file " + flow->root() + "/XMT/0-1.rcv",
                                 "Move error: " + Status::ioError(RcvMessage(), EIO).toString(),
                                 "Unable to mark file " + RcvMessage() +
                                     " as sent: " + Status::ioError(RcvMessage(), EIO).toString(),
                                 "Mail left in file " + RcvMessage() +
                                     "; it is not sent again while the "
                                     "gateway runs"}));
    EXPECT_EQ(flow->files(WorkFolder::Folder::Rcv, ""),
              (std::vector<std::string>{"0-1.rcp", "0-1.rcv"}));
    int waiting = 0;
    forEachWaitingPair(flow->folder(), [&](const std::string&) {
        ++waiting;
        return true;
    });
    EXPECT_EQ(waiting, 0);
    ExpectNotSentAgain();
}

}  // namespace
