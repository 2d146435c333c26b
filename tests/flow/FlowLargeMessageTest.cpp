// A message far larger than any buffer of the download, from Dovecot: it reaches the spool byte
// for byte with its dot-stuffing removed, its header alone decides its recipients, and the session
// that takes it, and the upload that sends it on, need far less memory than the message's size.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/engine/OfficeDistribution.h"
#include "tests/flow/FlowHarness.h"
#include "tests/flow/HelperProcess.h"

namespace {

// Body lines of 77 bytes up to about `bytes`.
std::string Filler(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 80);
    for (int line = 0; text.size() < bytes; ++line) {
        std::string number = std::to_string(line);
        text += number + std::string(76 - number.size(), '.') + "\n";
    }
    return text;
}

TEST(FlowLargeMessage, IsSpooledByteForByteAndDistributedByItsHeaderAlone) {
    // The line reader hands lines on in pieces of 8191 bytes: a dot that starts a piece but not
    // a line is text, even when the piece looks like the terminating line.
    const std::string body =
        "To: info@office.example\n"  // a body line, not a field
        ".leading dot\n..two dots\n.\t\n" +
        std::string(8191, 'a') + ".\n" + std::string(8191, 'b') + ".after a piece\n." +
        std::string(20000, 'c') + "\n" + Filler(3 * 1024 * 1024);
    const std::string message = Message(
        "From: carol@else.example\nTo: \"Bob Jones\" <sales@office.example>\n"
        "Message-ID: <big@else.example>\n",
        body);
    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, message));
    FlowHarness flow(user);
    AddOfficeDistribution(flow.config());
    flow.mailbox().distributionMode = 2;
    flow.download();
    EXPECT_FALSE(flow.downloadError());

    const std::string rcv = flow.root() + "/RCV/0-1.rcv";
    EXPECT_TRUE(FlowHarness::readQueueFile(rcv) == WithCrLf(message));
    EXPECT_EQ(FlowHarness::readQueueFile(flow.root() + "/RCV/0-1.rcp"),
              "CAROL@ELSE.EXAMPLE\nBOB@LAN.EXAMPLE\n");
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".partial"), std::vector<std::string>{});
}

TEST(FlowLargeMessage, TheSessionNeedsFarLessMemoryThanTheMessageSize) {
    constexpr std::size_t kMessageBytes = 64 * 1024 * 1024;
    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(
        user, Message("Message-ID: <huge@else.example>\n", Filler(kMessageBytes))));
    FlowHarness flow(user);
    const std::string peakFile = flow.root() + "/peak";
    ::setenv("FLOW_HELPER_PEAK_FILE", peakFile.c_str(), 1);
    pid_t download = Spawn({FLOW_CRASH_HELPER, "download", flow.root(),
                            std::to_string(Servers().dovecot.Pop3Port()), user});
    ::unsetenv("FLOW_HELPER_PEAK_FILE");
    ASSERT_GT(download, 0);
    int status = 0;
    ASSERT_EQ(waitpid(download, &status, 0), download);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(std::filesystem::file_size(flow.root() + "/RCV/0-1.rcv"), kMessageBytes);
    // Held whole even once, the message alone would take 64 MB.
    EXPECT_LT(std::atol(readBytes(peakFile).c_str()), 24 * 1024);

    // The upload sends it from the file as it reads it.
    Servers().recorder.Clear();
    ::setenv("FLOW_HELPER_PEAK_FILE", peakFile.c_str(), 1);
    pid_t upload = Spawn(
        {FLOW_CRASH_HELPER, "upload", flow.root(), std::to_string(Servers().recorder.Port())});
    ::unsetenv("FLOW_HELPER_PEAK_FILE");
    ASSERT_GT(upload, 0);
    ASSERT_EQ(waitpid(upload, &status, 0), upload);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<ReceivedMessage> received = Servers().recorder.Messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_GT(received[0].data.size(), kMessageBytes);
    EXPECT_LT(std::atol(readBytes(peakFile).c_str()), 24 * 1024);
}

}  // namespace
