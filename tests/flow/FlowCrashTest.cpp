// Crash safety: a process running a download session, then one running an upload pass, is
// killed with SIGKILL in the middle; after a restart every message reaches the SMTP receiver once,
// but for the one pair a kill may catch between the receiver's acceptance and its move to XMT.
// A download killed exactly between two of its file steps leaves a work folder from which the
// next session queues every message once and leaves no half-written file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/flow/FlowHarness.h"
#include "tests/flow/HelperProcess.h"

namespace {

constexpr int kMessages = 120;

std::string Filler() {
    std::string text;
    for (int line = 0; line < 60; ++line) text += std::string(70, 'x') + "\n";
    return text;
}

std::string Numbered(int i) {
    return Message(
        "From: carol@else.example\nMessage-ID: <crash" + std::to_string(i) + "@else.example>\n",
        "Message number " + std::to_string(i) + "\n" + Filler());
}

// Kills the child once `reached` holds (or it ended by itself); true when it was killed.
template <typename Reached>
bool KillWhen(pid_t pid, Reached reached) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        if (reached()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return true;
}

// The message texts of the pairs in RCV, sorted; fails the test on a file without its partner or
// on one that is neither.
std::vector<std::string> QueuedTexts(const FlowHarness& flow) {
    std::vector<std::string> texts;
    for (const std::string& name : flow.files(WorkFolder::Folder::Rcv, "")) {
        const std::string base = name.substr(0, name.rfind('.'));
        const std::string rcv = flow.root() + "/RCV/" + base + ".rcv";
        if (name.ends_with(".rcv")) {
            texts.push_back(FlowHarness::readQueueFile(rcv));
        } else {
            EXPECT_TRUE(name.ends_with(".rcp") && std::filesystem::exists(rcv))
                << "left in RCV: " << name;
        }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(FlowCrash, ADownloadKilledBetweenAnyTwoFileStepsQueuesEachMessageOnce) {
    // Each point is the step's n-th call on a path holding the part; the stores are written once,
    // at the end of the session.
    struct KillPoint {
        const char* step;
        const char* pathPart;
        const char* call;
    } const points[] = {
        {"create", ".rcp", "2"},      // a recipient file alone
        {"create", ".partial", "2"},  // a message file half written
        {"create", ".ids", "2"},      // the ids kept beside a pair not yet complete
        {"rename", ".rcv", "2"},      // a complete pair whose ids are in no store yet
        {"rename", ".uid", "1"},      // the store written, the ids still beside the pairs
        {"unlink", ".ids", "2"},      // the ids of the first pair released, not the others
    };
    std::vector<std::string> expected;
    for (int i = 1; i <= 3; ++i) expected.push_back(WithCrLf(Numbered(i)));
    std::sort(expected.begin(), expected.end());

    for (const char* mode : {"delete", "keep"}) {
        for (const KillPoint& point : points) {
            SCOPED_TRACE(std::string(mode) + " " + point.step + " " + point.pathPart + " " +
                         point.call);
            const std::string user = FreshPopUser();
            for (int i = 1; i <= 3; ++i) {
                ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Numbered(i)));
            }
            FlowHarness flow(user);
            flow.mailbox().deleteAfterDownload = std::string(mode) == "delete";
            pid_t download = Spawn({FLOW_CRASH_HELPER, "download", flow.root(),
                                    std::to_string(Servers().dovecot.Pop3Port()), user, mode,
                                    point.step, point.pathPart, point.call});
            ASSERT_GT(download, 0);
            int status = 0;
            ASSERT_EQ(waitpid(download, &status, 0), download);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the download ended without reaching the step";

            flow.download();
            EXPECT_FALSE(flow.downloadError()) << testing::PrintToString(flow.pop3Log());
            EXPECT_EQ(QueuedTexts(flow), expected);
            EXPECT_EQ(Servers().dovecot.MessageCount(user),
                      flow.mailbox().deleteAfterDownload ? 0 : 3);
            flow.download();  // with the stores put right, nothing is queued again
            EXPECT_EQ(QueuedTexts(flow), expected);
        }
    }
}

TEST(FlowCrash, KilledDownloadAndUploadLoseNothingAndDeliverNothingTwice) {
    std::vector<std::string> expected;
    for (int i = 1; i <= kMessages; ++i) expected.push_back(WithCrLf(Numbered(i)));
    std::sort(expected.begin(), expected.end());
    const std::string user = FreshPopUser();
    for (int i = 1; i <= kMessages; ++i) {
        ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Numbered(i)));
    }
    FlowHarness flow(user);
    flow.mailbox().deleteAfterDownload = 1;
    flow.mailbox().recipient.assign("DESK@LAN.EXAMPLE");

    pid_t download = Spawn({FLOW_CRASH_HELPER, "download", flow.root(),
                            std::to_string(Servers().dovecot.Pop3Port()), user});
    ASSERT_GT(download, 0);
    EXPECT_TRUE(KillWhen(download, [&] {
        return flow.files(WorkFolder::Folder::Rcv, ".rcv").size() >= kMessages / 3;
    })) << "the download ended before it could be killed";
    // Nothing was deleted: the session never reached QUIT.
    EXPECT_EQ(Servers().dovecot.MessageCount(user), kMessages);

    flow.download();
    EXPECT_FALSE(flow.downloadError());
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 0);
    EXPECT_EQ(QueuedTexts(flow), expected);

    Servers().recorder.Clear();
    pid_t upload = Spawn(
        {FLOW_CRASH_HELPER, "upload", flow.root(), std::to_string(Servers().recorder.Port())});
    ASSERT_GT(upload, 0);
    EXPECT_TRUE(KillWhen(upload, [&] {
        return flow.files(WorkFolder::Folder::Xmt, ".rcv").size() >= kMessages / 3;
    })) << "the upload ended before it could be killed";
    // The pair in hand at the kill may have been accepted already: it is the only one that may
    // be sent twice.
    const std::vector<std::string> waiting = QueuedTexts(flow);

    flow.upload(Servers().recorder.Port());
    EXPECT_TRUE(flow.files(WorkFolder::Folder::Rcv, ".rcv").empty());
    std::map<std::string, int> seen;
    for (const auto& m : Servers().recorder.Messages()) ++seen[m.data];
    EXPECT_EQ(seen.size(), size_t(kMessages));
    int sentTwice = 0;
    for (int i = 1; i <= kMessages; ++i) {
        const std::string text = WithCrLf(Numbered(i));
        const bool wasInHand = std::find(waiting.begin(), waiting.end(), text) != waiting.end();
        EXPECT_GE(seen[text], 1) << "message " << i;
        EXPECT_LE(seen[text], wasInHand ? 2 : 1) << "message " << i;
        sentTwice += seen[text] == 2;
    }
    EXPECT_LE(sentTwice, 1);
}

}  // namespace
