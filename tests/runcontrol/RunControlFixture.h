// RunControlFixture: a Gateway on a temporary work folder with a manual clock, a RecordingHost as
// its host, the scripted dial-up service (phone book "office") and FakeWorkers, plus helpers that
// play the host's part: firing timers and delivering posted messages on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "FakeWorkers.h"
#include "engine/config/ConfigFile.h"
#include "engine/control/Gateway.h"
#include "engine/log/ActivityLog.h"
#include "testing/doubles/ManualClock.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/doubles/ScriptedDialupService.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/TempWorkFolder.h"

class RunControlFixture : public ::testing::Test {
protected:
    using Timer = GatewayHost::Timer;
    using Message = GatewayHost::Message;
    static constexpr Timer kTick = Timer::Schedule;
    static constexpr Timer kDialTimeout = Timer::DialTimeout;
    static constexpr Timer kUpload = Timer::Upload;
    static constexpr Timer kStopTimeout = Timer::StopTimeout;
    static constexpr Timer kMaxConnection = Timer::MaxConnection;
    using Button = GatewayHost::Button;
    using StatusLine = GatewayHost::StatusLine;
    using Posted = RecordingHost::Posted;

    void TearDown() override {
        workers->releaseAll();
        gateway.reset();
    }

    // Mailbox slots 0, 3 and 7 are active; 5 (no server) and 6 (disabled) are not. Checks
    // every hour, retries after 30 minutes.
    static ConfigRecord configuration(ConnectionType type) {
        ConfigRecord config;
        config.connectionType = static_cast<std::uint32_t>(type);
        for (int slot : {0, 3, 5, 7}) {
            config.mailboxes[slot].enabled = 1;
            if (slot != 5) config.mailboxes[slot].server.assign("pop.example.org");
        }
        config.mailboxes[6].server.assign("pop.example.org");
        config.dialupEntry.assign("office");
        config.dialupUser.assign("alice");
        config.dialupPassword.assign("s3cret");
        config.dialupDomain.assign("CORP");
        config.smtpServer.assign("mail.local:2525");
        config.checkInterval = ConfigTime::fromHms(1, 0, 0);
        config.retryInterval = ConfigTime::fromHms(0, 30, 0);
        return config;
    }

    void startRun(const ConfigRecord& config) {
        ASSERT_TRUE(saveSettings(work.folder(), config));
        run->start();
        ASSERT_EQ(host.startStopText(), "&Stop");
        ASSERT_TRUE(host.running());
    }
    void startRun(ConnectionType type = ConnectionType::Lan) { startRun(configuration(type)); }

    // Fires timer `id` now; it must be armed.
    void fire(Timer id) {
        ASSERT_TRUE(host.armed(id)) << "timer " << id << " is not armed";
        run->onTimer(id);
    }
    // Lets the armed timer's period pass on the clock, then fires it.
    void elapse(Timer id) {
        auto period = host.timer(id);
        ASSERT_TRUE(period) << "timer " << id << " is not armed";
        clock.advanceSeconds(period->count() / 1000);
        run->onTimer(id);
    }

    // Delivers the queued messages in order, as the host's thread would; their numbers.
    std::vector<Message> deliver() {
        std::vector<Message> numbers;
        for (const Posted& p : host.takePosted()) {
            numbers.push_back(p.message);
            run->onMessage(p.message, p.wParam, p.lParam);
        }
        return numbers;
    }

    // A due tick in LAN mode and the whole download it starts; the worker's end re-arms the tick.
    void downloadOnce() {
        elapse(kTick);
        ASSERT_EQ(deliver(), std::vector<GatewayHost::Message>{GatewayHost::Message::Connected});
        ASSERT_TRUE(host.waitForArmed(kTick));
    }

    // Starts the SMTP worker through the upload restart.
    void startUpload() {
        elapse(kUpload);
        ASSERT_EQ(deliver(), std::vector<GatewayHost::Message>{GatewayHost::Message::StartUpload});
    }

    void expectStopped() {
        EXPECT_EQ(host.startStopText(), "&Start");
        EXPECT_FALSE(host.running());
        EXPECT_EQ(host.lastTooltip(), "VelquorinMail - Not Running");
        EXPECT_EQ(host.enabled(Button::Configure), true);
        EXPECT_EQ(host.enabled(Button::Exit), true);
        EXPECT_EQ(host.enabled(Button::StartStop), true);
        EXPECT_EQ(state->running, 0);
        for (Timer id : {kTick, kDialTimeout, kUpload, kStopTimeout, kMaxConnection})
            EXPECT_FALSE(host.armed(id)) << "timer " << id;
        EXPECT_FALSE(run->isActive());
    }

    TempWorkFolder work;
    ManualClock clock{LocalTime{2026, 12, 12, 10, 0, 0}};
    RecordingHost host;
    ActivityLog log{work.folder(), clock, &host};
    std::unique_ptr<ScriptedDialupService> ownService =
        std::make_unique<ScriptedDialupService>(std::vector<std::string>{"office"});
    ScriptedDialupService& service = *ownService;
    std::shared_ptr<FakeWorkers> workers;
    std::unique_ptr<Gateway> gateway =
        std::make_unique<Gateway>(host, log, clock, work.folder(), std::move(ownService),
                                  [this](std::shared_ptr<GatewayState> state) {
                                      workers = std::make_shared<FakeWorkers>(std::move(state));
                                      return workers;
                                  });
    GatewayState* const state = &gateway->state();
    RunControl* const run = &gateway->runControl();
};
