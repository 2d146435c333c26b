// `velquorind --once` obtains the connection the configuration asks for before it downloads, as the
// service does: a dial through a scripted dial-up service played from the test, a connection made
// by hand that must already be up, or none on a LAN; a dialled link is hung up after the download.
// Its first run moves the settings files of an earlier version.
#include "apps/daemon/OnceRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "engine/config/ConfigFile.h"
#include "engine/config/Settings.h"
#include "testing/doubles/ManualClock.h"
#include "testing/doubles/ScriptedDialupService.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/TempWorkFolder.h"

using namespace std::chrono_literals;

namespace {

// The mail flow reduced to what the connection changes: whether a download ran with the dialled
// link up, and that the upload pass ran.
class LinkRecordingWorkers final : public GatewayWorkers {
public:
    explicit LinkRecordingWorkers(std::shared_ptr<GatewayState> state) : state_(std::move(state)) {}
    void downloadMailbox(int) override {
        ++downloads;
        if (state_->rasConnection != 0) ++downloadsOverDialledLink;
    }
    void uploadSpool() override { ++uploads; }

    std::atomic<int> downloads{0};
    std::atomic<int> downloadsOverDialledLink{0};
    std::atomic<int> uploads{0};

private:
    std::shared_ptr<GatewayState> state_;
};

class OnceRunConnection : public ::testing::Test {
protected:
    // One active mailbox, so that a download that runs is seen.
    void configure(ConnectionType type) {
        ConfigRecord record = ConfigRecord::defaults();
        record.connectionType = static_cast<std::uint32_t>(type);
        record.mailboxes[0].enabled = 1;
        record.mailboxes[0].server.assign("127.0.0.1:1");
        record.mailboxes[0].mailbox.assign("ann");
        ASSERT_TRUE(saveSettings(work_->folder(), record).ok());
    }

    OnceRun& once() {
        if (!once_) {
            auto service =
                std::make_unique<ScriptedDialupService>(std::vector<std::string>{"epage"});
            dialup_ = service.get();
            once_ = std::make_unique<OnceRun>(
                work_->folder(), out_, clock_, std::move(service),
                [this](std::shared_ptr<GatewayState> state) {
                    auto workers = std::make_shared<LinkRecordingWorkers>(std::move(state));
                    workers_ = workers.get();
                    return workers;
                });
        }
        return *once_;
    }

    // Runs the whole run on a thread of its own while `playDial` plays the dial's reports.
    template <typename PlayDial>
    int runWhileDialling(PlayDial playDial) {
        OnceRun& run = once();
        int status = -1;
        std::thread runner([&] { status = run.run(); });
        auto limit = std::chrono::steady_clock::now() + 10s;
        while (dialup_->callCount("dial") == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        playDial(*dialup_);
        runner.join();
        return status;
    }

    bool said(std::string_view text) const { return out_.str().find(text) != std::string::npos; }

    // A fresh folder, output and run, for the next case of a table.
    void startAgain() {
        once_.reset();
        work_ = std::make_unique<TempWorkFolder>();
        out_.str("");
    }

    std::unique_ptr<TempWorkFolder> work_ = std::make_unique<TempWorkFolder>();
    std::ostringstream out_;
    ManualClock clock_;
    ScriptedDialupService* dialup_ = nullptr;
    LinkRecordingWorkers* workers_ = nullptr;
    std::unique_ptr<OnceRun> once_;
};

TEST_F(OnceRunConnection, ADialUpEntryIsDialledTheDownloadRunsOverItAndItIsHungUpAfterward) {
    configure(ConnectionType::DialUp);
    int status = runWhileDialling([](ScriptedDialupService& dialup) {
        dialup.report(DialupService::kStateConnectDevice, DialupService::kSuccess);
        dialup.report(DialupService::kStateConnected, DialupService::kSuccess);
    });
    EXPECT_EQ(status, OnceRun::kDone) << out_.str();
    EXPECT_EQ(dialup_->lastDial().entry, "epage");
    EXPECT_EQ(workers_->downloadsOverDialledLink, 1);
    EXPECT_EQ(workers_->uploads, 1);
    EXPECT_EQ(dialup_->callCount("hangUp"), 1u);
    EXPECT_TRUE(said("Connected to internet")) << out_.str();
    EXPECT_LT(out_.str().find("Finished downloading"),
              out_.str().find("Disconnected dialup connection"))
        << out_.str();
}

TEST_F(OnceRunConnection, ADialThatFailsDownloadsNothingSaysWhyAndEndsIncomplete) {
    struct Case {
        const char* name;
        std::uint32_t dialResult;     // the dial cannot even start
        std::uint32_t reportedError;  // the dial fails later
        const char* dialError;
    };
    for (const Case& c : {Case{"refused at once", 623, 0, "RAS Dial error - 623-"},
                          Case{"failed while dialling", 0, 678, "RAS Dial error - No answer"}}) {
        SCOPED_TRACE(c.name);
        startAgain();
        configure(ConnectionType::DialUp);
        once();
        dialup_->setDialResult(c.dialResult);
        dialup_->setErrorText(678, "No answer");
        int status = runWhileDialling([&](ScriptedDialupService& dialup) {
            if (c.reportedError != 0) {
                dialup.report(DialupService::kStateConnectDevice, DialupService::kSuccess);
                dialup.report(DialupService::kStateConnectDevice, c.reportedError);
            }
        });
        EXPECT_EQ(status, OnceRun::kIncomplete);
        EXPECT_EQ(workers_->downloads, 0);
        EXPECT_EQ(workers_->uploads, 1);  // the local SMTP server needs no dial
        EXPECT_TRUE(said(c.dialError)) << out_.str();
        EXPECT_TRUE(said("Unable to connect to internet; nothing downloaded")) << out_.str();
        EXPECT_FALSE(said("Start downloading")) << out_.str();
    }
}

TEST_F(OnceRunConnection, AConnectionMadeByHandMustBeUpAndALanNeedsNone) {
    struct Case {
        ConnectionType type;
        std::size_t connectionsUp;
        int status;
        int downloads;
    };
    for (const Case& c : {Case{ConnectionType::Lan, 0, OnceRun::kDone, 1},
                          Case{ConnectionType::ManualDialer, 1, OnceRun::kDone, 1},
                          Case{ConnectionType::ManualDialer, 0, OnceRun::kIncomplete, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + static_cast<int>(c.connectionsUp));
        startAgain();
        configure(c.type);
        once();
        dialup_->setOtherConnections(c.connectionsUp);
        EXPECT_EQ(once().run(), c.status) << out_.str();
        EXPECT_EQ(workers_->downloads, c.downloads);
        EXPECT_EQ(workers_->uploads, 1);
        EXPECT_EQ(dialup_->callCount("dial"), 0u);
        EXPECT_EQ(dialup_->callCount("hangUp"), 0u);
        EXPECT_EQ(said("No internet connection is up; nothing downloaded"), c.downloads == 0)
            << out_.str();
        if (c.type == ConnectionType::Lan) {
            EXPECT_TRUE(dialup_->calls().empty());
        }
    }
}

// A folder an earlier version kept: its settings beside VLQRIN.CFG move into today's files at the
// first run, and the older files go.
TEST_F(OnceRunConnection, TheFirstRunMovesTheSettingsOfAnEarlierVersionIntoTodaysFiles) {
    configure(ConnectionType::Lan);
    std::filesystem::remove(work_->file("gateway.json"));
    std::filesystem::remove(work_->file("mailboxes.json"));
    writeBytes(work_->file("ALERTS.JSN"), "{\n  \"postmaster\": \"it@office.example\"\n}\n");
    writeBytes(work_->file("signin.json"),
               R"({"format": 1, "mailboxes": [{"server": "127.0.0.1:1", "mailbox": "ann",)"
               R"( "signin": "oauth2-google", "oauth_client_id": "id"}]})");
    EXPECT_EQ(once().run(), OnceRun::kDone) << out_.str();
    EXPECT_FALSE(fileExists(work_->file("ALERTS.JSN")));
    EXPECT_FALSE(fileExists(work_->file("signin.json")));
    Settings settings;
    ASSERT_TRUE(settings.load(work_->folder()).ok());
    EXPECT_EQ(settings.gateway.alerts.postmaster, "it@office.example");
    EXPECT_EQ(settings.mailboxes.find({"127.0.0.1:1", "ann"}).signIn.clientId, "id");
}

}  // namespace
