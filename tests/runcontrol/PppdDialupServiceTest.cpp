/*
 * Tests PppdDialupService against a fake pppd, the executable named by VQ_FAKE_PPPD linked into a
 * temporary folder, with a "peers" subfolder as the phone book and FileNetworkLinks reading
 * markers from the same folder. Each test writes a scenario for the fake and dials. It then checks
 * the progress reports, the files where the fake records its arguments and password, and the
 * service's status, enumeration and hang-up answers. The last two tests cover stateOfLogLine and
 * SystemNetworkLinks alone.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "FileNetworkLinks.h"
#include "platform/PppdDialupService.h"
#include "platform/SystemNetworkLinks.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

namespace fs = std::filesystem;
using Report = std::pair<std::uint32_t, std::uint32_t>;

// Collects the progress reports of a dial, from the service's thread.
class Progress {
public:
    DialupService::ProgressCallback callback() {
        // The callback runs on the service's thread, so each report is stored under the mutex, and
        // the notify comes after the lock is released.
        return [this](std::uint32_t state, std::uint32_t error) {
            {
                std::lock_guard lock(mutex_);
                reports_.emplace_back(state, error);
            }
            changed_.notify_all();
        };
    }
    bool waitFor(Report report) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, RecordingHost::kPatience, [&] {
            return std::find(reports_.begin(), reports_.end(), report) != reports_.end();
        });
    }
    std::vector<Report> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

class PppdService : public ::testing::Test {
protected:
    PppdService() {
        // The peers folder, the pppd link and the "office" entry must exist before the service is
        // built, so it starts with one entry and a pppd it can run.
        fs::create_directory(peers());
        fs::create_symlink(VQ_FAKE_PPPD, dir() / "pppd");
        std::ofstream(peers() / "office") << "/dev/ttyS0\n115200\n";
        service = makeService(dir() / "pppd");
    }

    fs::path dir() const { return work.path(); }
    fs::path peers() const { return dir() / "peers"; }
    // Each service gets its own FileNetworkLinks over the work folder, where the fake's "ppp0.up"
    // marker appears; a test can pass a pppd path that does not exist.
    std::unique_ptr<PppdDialupService> makeService(const fs::path& pppd) {
        return std::make_unique<PppdDialupService>(pppd.string(), PeersPhoneBook(peers()),
                                                   std::make_shared<FileNetworkLinks>(dir()));
    }
    void scenario(std::string_view steps) { writeBytes(dir() / "pppd-scenario", steps); }
    static void writeBytes(const fs::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& name) const { return ::readBytes(dir() / name); }

    TempWorkFolder work;
    Progress progress;
    std::unique_ptr<PppdDialupService> service;
};

TEST_F(PppdService, DialsTheEntryReportsItsProgressAndHangsUpWithSigterm) {
    // Reports come in order: 0 at the start, then 3, 4, 14 and 10 for the matching log lines, then
    // connected. "Using interface ppp0" gives no report, and "wait" keeps the fake running until
    // the hang-up.
    scenario(
        "log Serial connection established.\n"
        "log Using interface ppp0\n"
        "log Connect: ppp0 <--> /dev/ttyS0\n"
        "log CHAP authentication succeeded\n"
        "up ppp0\n"
        "log local  IP address 10.64.64.64\n"
        "wait\n");
    DialupService::Handle handle = 0;
    ASSERT_EQ(service->dial({"office", "alice", "s3cret", "CORP"}, progress.callback(), handle),
              0u);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(progress.waitFor({DialupService::kStateConnected, 0}));
    EXPECT_EQ(progress.reports(),
              (std::vector<Report>{
                  {0, 0}, {3, 0}, {4, 0}, {14, 0}, {10, 0}, {DialupService::kStateConnected, 0}}));

    // The password reaches pppd through its descriptor, never through the command line.
    EXPECT_EQ(readFile("pppd-args"),
              "call\noffice\nnodetach\nlogfd\n1\nuser\nCORP\\alice\n"
              "plugin\npasswordfd.so\npasswordfd\n3\n");
    EXPECT_EQ(readFile("pppd-password"), "s3cret");

    std::uint32_t state = 0;
    EXPECT_EQ(service->connectStatus(handle, state), 0u);
    EXPECT_EQ(state, DialupService::kStateConnected);
    std::vector<DialupService::ConnectionInfo> buffer;
    std::size_t count = 0;
    // An empty buffer fails with kErrorBufferTooSmall but still sets count to the number of
    // connections, here 1, so the call after resizing succeeds.
    EXPECT_EQ(service->enumConnections(buffer, count), DialupService::kErrorBufferTooSmall);
    EXPECT_EQ(count, 1u);
    buffer.resize(1);
    ASSERT_EQ(service->enumConnections(buffer, count), 0u);
    EXPECT_EQ(buffer[0].name, "ppp0");
    EXPECT_EQ(buffer[0].handle, handle);

    // The checks after hangUp do not wait, so it returns only once the fake pppd has ended and its
    // marker is gone, and no report follows.
    EXPECT_EQ(service->hangUp(handle), 0u);
    EXPECT_FALSE(fs::exists(dir() / "ppp0.up")) << "pppd ended on SIGTERM";
    EXPECT_EQ(service->connectStatus(handle, state), DialupService::kErrorInvalidHandle);
    EXPECT_EQ(progress.reports().size(), 6u) << "no report after the hang-up";
    EXPECT_EQ(service->enumConnections(buffer, count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(service->hangUp(handle), DialupService::kErrorInvalidHandle);
}

TEST_F(PppdService, APppdThatEndsBeforeConnectingReportsItsExitStatus) {
    struct Case {
        int status;
        const char* text;
    };
    // Each exit status becomes kErrorPppdExitBase + status with its own text, e.g. status 8 gives
    // "The connect script failed"; status 0 still ends the dial as disconnected.
    for (const Case& c : {Case{19, "We failed to authenticate ourselves to the peer"},
                          Case{8, "The connect script failed"},
                          Case{0, "pppd ended normally (the link was closed by the peer)"}}) {
        Progress reports;
        scenario("log Serial connection established.\nexit " + std::to_string(c.status) + "\n");
        DialupService::Handle handle = 0;
        ASSERT_EQ(service->dial({"office", "", "", ""}, reports.callback(), handle), 0u);
        const std::uint32_t error = PppdDialupService::kErrorPppdExitBase + c.status;
        ASSERT_TRUE(reports.waitFor({DialupService::kStateDisconnected, error})) << c.status;
        std::string text;
        ASSERT_TRUE(service->errorText(error, text));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(readFile("pppd-args"), "call\noffice\nnodetach\nlogfd\n1\n")
            << "no user and no password option when none is configured";
        EXPECT_EQ(service->hangUp(handle), 0u);
        std::uint32_t state = 0;
        EXPECT_EQ(service->connectStatus(handle, state), DialupService::kErrorInvalidHandle);
    }
}

TEST_F(PppdService, WithoutPppdADialFailsWithAClearText) {
    service = makeService(dir() / "not-installed" / "pppd");
    DialupService::Handle handle = 7;
    const std::uint32_t error =
        service->dial({"office", "alice", "x", ""}, progress.callback(), handle);
    EXPECT_EQ(error, PppdDialupService::kErrorPppdNotInstalled);
    EXPECT_EQ(handle, 0u);
    std::string text;
    ASSERT_TRUE(service->errorText(error, text));
    EXPECT_NE(text.find("pppd is not installed"), std::string::npos) << text;
    EXPECT_TRUE(progress.reports().empty());
}

TEST_F(PppdService, DialsAndListsOnlyTheRegularFilesOfThePeersDirectory) {
    // Only regular files whose names do not start with a dot are entries, listed sorted: "backup"
    // and "office", not ".hidden" or the directory "sub".
    std::ofstream(peers() / "backup") << "\n";
    std::ofstream(peers() / ".hidden") << "\n";
    fs::create_directory(peers() / "sub");

    std::vector<std::string> entries;
    std::size_t count = 0;
    EXPECT_EQ(service->enumEntries(entries, count), DialupService::kErrorBufferTooSmall);
    ASSERT_EQ(count, 2u);
    entries.resize(count);
    ASSERT_EQ(service->enumEntries(entries, count), 0u);
    EXPECT_EQ(entries, (std::vector<std::string>{"backup", "office"}));

    // A name that is not a listed entry is refused before pppd starts, even a relative path to a
    // real entry, an absolute path, the empty name, a hidden file or a directory.
    for (const char* entry : {"nosuch", "../peers/office", ".hidden", "", "sub", "/etc/passwd"}) {
        DialupService::Handle handle = 0;
        EXPECT_EQ(service->dial({entry, "", "", ""}, progress.callback(), handle),
                  DialupService::kErrorEntryNotFound)
            << entry;
    }
    EXPECT_FALSE(fs::exists(dir() / "pppd-args")) << "pppd was never started";
}

TEST(PppdLogLine, GivesTheProgressStateOfPppdsMessages) {
    struct Case {
        const char* line;
        int state;
        const char* interfaceName;
    };
    const Case cases[] = {
        {"Serial connection established.", 3, ""},
        {"Using interface ppp1", -1, "ppp1"},
        {"Connect: ppp1 <--> /dev/ttyUSB0", 4, ""},
        {"PAP authentication succeeded", 14, ""},
        {"CHAP authentication succeeded: Access granted", 14, ""},
        {"local  IP address 10.0.0.2", 10, ""},
        {"remote IP address 10.0.0.1", -1, ""},
        {"CHAP authentication failed", -1, ""},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(PppdDialupService::stateOfLogLine(c.line, name), c.state) << c.line;
        EXPECT_EQ(name, c.interfaceName) << c.line;
    }
}

// Runs on the real machine, so it checks only loopback up, an unused name down, and the "ppp"
// prefix of any listed link.
TEST(SystemNetworkLinksTest, SeesTheLoopbackInterfaceUp) {
    SystemNetworkLinks links;
    EXPECT_TRUE(links.isUp("lo"));
    EXPECT_FALSE(links.isUp("vq-no-such-link0"));
    for (const std::string& name : links.upPppLinks()) EXPECT_TRUE(name.starts_with("ppp"));
}

}  // namespace
