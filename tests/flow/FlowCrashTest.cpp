// Crash safety: a process running a download session, then one running an upload pass, is
// killed with SIGKILL in the middle; after a restart every message reaches the SMTP receiver once.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <thread>

#include "tests/flow/FlowHarness.h"

extern char** environ;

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

pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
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

TEST(FlowCrash, KilledDownloadAndUploadLoseNothingAndDeliverNothingTwice) {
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
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), size_t(kMessages));

    Servers().recorder.Clear();
    pid_t upload = Spawn(
        {FLOW_CRASH_HELPER, "upload", flow.root(), std::to_string(Servers().recorder.Port())});
    ASSERT_GT(upload, 0);
    EXPECT_TRUE(KillWhen(upload, [&] {
        return flow.files(WorkFolder::Folder::Xmt, ".rcv").size() >= kMessages / 3;
    })) << "the upload ended before it could be killed";

    flow.upload(Servers().recorder.Port());
    EXPECT_TRUE(flow.files(WorkFolder::Folder::Rcv, ".rcv").empty());
    std::map<std::string, int> seen;
    for (const auto& m : Servers().recorder.Messages()) ++seen[m.data];
    EXPECT_EQ(seen.size(), size_t(kMessages));
    for (int i = 1; i <= kMessages; ++i) {
        EXPECT_EQ(seen[WithCrLf(Numbered(i))], 1) << "message " << i;
    }
}

}  // namespace
