/*
 * Tests RunControl through RunControlFixture: a manual clock and RecordingHost stand in for time
 * and the host window, the test fires timers and delivers posted messages itself, and FakeWorkers
 * scripts the POP3 and SMTP workers. Schedule covers the tick, the upload timer and the check and
 * retry intervals per connection mode. Stopping covers the stop question, waiting for both
 * workers, the stop timeout and threads that outlive their run. DialupSchedule covers dialling,
 * the dial timeout, the maximum connection time and hang-ups. Workers end on their own threads, so
 * tests wait for their effects.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "RunControlFixture.h"

namespace {

using namespace std::chrono_literals;
using Step = FakeWorkers::Step;

class Schedule : public RunControlFixture {};

TEST_F(Schedule, StartArmsTheTickAndTheUploadAndDownloadsEveryActiveMailboxAtTheFirstTick) {
    startRun();
    // The tick polls every 2 s and the upload timer runs at 10 s; the first tick after start is
    // already due.
    EXPECT_EQ(host.timer(kTick), 2000ms);
    EXPECT_EQ(host.timer(kUpload), 10000ms);
    EXPECT_EQ(host.enabled(Button::Configure), false);
    EXPECT_EQ(host.enabled(Button::Exit), false);
    EXPECT_EQ(host.enabled(Button::DownloadNow), false);
    EXPECT_EQ(host.lastTooltip(), "VelquorinMail - Running");
    EXPECT_EQ(state->running, 1);
    EXPECT_EQ(state->smtpAddress().host, "mail.local");
    EXPECT_EQ(state->smtpAddress().port, 2525);
    for (const char* folder : {"RCV", "XMT", "FAILED", "LOGS", "UIDL"})
        EXPECT_TRUE(std::filesystem::is_directory(work.file(folder))) << folder;

    downloadOnce();
    // Slot 5 has no server and slot 6 is not enabled, so the walk visits only 0, 3 and 7, in
    // order.
    EXPECT_EQ(workers->slots(), (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(host.logged("POP3"),
              (std::vector<std::string>{"Start downloading", "Finished downloading"}));
    EXPECT_EQ(host.status().front(), "Start downloading");
    EXPECT_EQ(host.lastTooltip(), "Finished downloading");
    EXPECT_EQ(host.timer(kTick), 2000ms);
}

TEST_F(Schedule, StartWithoutAConfigurationFileStaysStopped) {
    run->start();
    EXPECT_EQ(host.notices(), std::vector<std::string>{"Unable to read the configuration file"});
    EXPECT_EQ(host.lastTooltip(), "VelquorinMail - Configuration not defined");
    EXPECT_FALSE(host.armed(kTick));
    EXPECT_FALSE(host.armed(kUpload));
    EXPECT_EQ(state->running, 0);
    EXPECT_FALSE(run->isActive());
    EXPECT_FALSE(host.running()) << "the host is not told of a run that never started";
}

TEST_F(Schedule, AnErrorRetriesAfterTheRetryIntervalAndACleanRunWaitsTheCheckInterval) {
    workers->failSlots({3});
    startRun();
    downloadOnce();  // ends at 10:00:02
    EXPECT_EQ(host.lastTooltip(), "Finished downloading with error(s)");
    EXPECT_EQ(host.logged("POP3").back(), "Finished downloading with error(s)");
    EXPECT_EQ(workers->slots(), (std::vector<int>{0, 3, 7})) << "an error does not end the walk";

    // An error in any slot makes the next download due 30 minutes (the retry interval) after the
    // end at 10:00:02; this tick only shows that time and starts nothing.
    elapse(kTick);
    EXPECT_EQ(host.lastStatus(), "Next download at 10:30:02");
    EXPECT_EQ(host.lastTooltip(), "Next download at 10:30:02");
    EXPECT_EQ(host.enabled(Button::DownloadNow), true);
    EXPECT_TRUE(host.pending().empty());

    // The due time is compared to the second: 10:30:01 starts nothing, 10:30:02 starts the
    // download.
    clock.set(LocalTime{2026, 12, 12, 10, 30, 1});
    fire(kTick);
    EXPECT_TRUE(host.pending().empty()) << "not due one second early";
    workers->failSlots({});
    clock.set(LocalTime{2026, 12, 12, 10, 30, 2});
    fire(kTick);
    ASSERT_EQ(deliver(), std::vector<GatewayHost::Message>{GatewayHost::Message::Connected});
    ASSERT_TRUE(host.waitForArmed(kTick));
    EXPECT_EQ(host.lastTooltip(), "Finished downloading");
    EXPECT_EQ(state->downloadError, 0) << "cleared before the first mailbox";
    elapse(kTick);
    // A clean pass ending at 10:30:02 waits the full one-hour check interval, so the next is at
    // 11:30:02.
    EXPECT_EQ(host.lastStatus(), "Next download at 11:30:02");
}

TEST_F(Schedule, AZeroIntervalStartsTheNextDownloadAtTheNextTick) {
    ConfigRecord config = configuration(ConnectionType::Lan);
    // With a zero interval a download is due as soon as the last one ended, so two ticks give two
    // passes of three slots, six in all.
    config.checkInterval = ConfigTime::fromHms(0, 0, 0);
    startRun(config);
    downloadOnce();
    downloadOnce();
    EXPECT_EQ(workers->slots().size(), 6u);
}

TEST_F(Schedule, UploadsRunTenSecondsAfterThePreviousPassEnded) {
    // The upload timer is killed while a pass runs and re-armed for 10 s when it ends, so passes
    // are spaced from each end, not on a fixed period.
    workers->setUploadStep(Step::Hold);
    startRun();
    startUpload();
    ASSERT_TRUE(workers->waitForEntered(1));
    EXPECT_FALSE(host.armed(kUpload)) << "killed while the pass runs";
    workers->releaseUploads();
    ASSERT_TRUE(host.waitForArmed(kUpload));
    EXPECT_EQ(host.timer(kUpload), 10000ms);
    EXPECT_EQ(workers->uploads(), 1);
    startUpload();
    ASSERT_TRUE(host.waitForArmed(kUpload));
    EXPECT_EQ(workers->uploads(), 2);
    EXPECT_TRUE(workers->slots().empty()) << "uploads do not wait for the download schedule";
}

TEST_F(Schedule, DownloadNowWhileWaitingStartsTheDownload10MillisecondsLater) {
    startRun();
    downloadOnce();
    elapse(kTick);
    ASSERT_EQ(host.enabled(Button::DownloadNow), true);
    run->downloadNow();
    // Download now does not download itself; it re-arms the tick at 10 ms, and the download starts
    // when that tick fires, disabling the button again.
    EXPECT_EQ(host.timer(kTick), 10ms);
    elapse(kTick);
    EXPECT_EQ(host.enabled(Button::DownloadNow), false);
    ASSERT_EQ(deliver(), std::vector<GatewayHost::Message>{GatewayHost::Message::Connected});
    ASSERT_TRUE(host.waitForArmed(kTick));
    EXPECT_EQ(workers->slots().size(), 6u);
}

TEST_F(Schedule, HandDialledModeWaitsForAConnectionAndNeverHangsItUp) {
    startRun(ConnectionType::ManualDialer);
    // Each tick asks the dial-up service for an existing connection; with none it only shows the
    // waiting status, keeps the 2 s tick and logs nothing under DUN.
    for (int i = 0; i < 3; ++i) {
        elapse(kTick);
        EXPECT_EQ(host.lastStatus(), "Waiting for internet connection");
        EXPECT_EQ(host.lastTooltip(), "Waiting for internet connection");
        EXPECT_EQ(host.timer(kTick), 2000ms);
        EXPECT_TRUE(host.pending().empty());
    }
    EXPECT_TRUE(host.logged("DUN").empty()) << "no connection is no failure";

    service.setOtherConnections(1);
    downloadOnce();
    EXPECT_EQ(workers->slots().size(), 3u);
    EXPECT_EQ(service.callCount("dial"), 0u);
    EXPECT_EQ(service.callCount("hangUp"), 0u);
    // Three waiting ticks and the one that finds the connection make four enumConnections calls; a
    // connection the run did not dial is never hung up.
    EXPECT_EQ(service.callCount("enumConnections"), 4u);
}

TEST_F(Schedule, LanModeCallsNoDialupFunctionFromStartToStop) {
    startRun(ConnectionType::Lan);
    downloadOnce();
    elapse(kTick);
    run->requestStop();
    deliver();
    expectStopped();
    EXPECT_TRUE(service.calls().empty());
}

TEST_F(Schedule, AnUnknownConnectionTypeDials) {
    ConfigRecord config = configuration(ConnectionType::Lan);
    // A connectionType of 7 falls back to dialling: the due tick posts Dial.
    config.connectionType = 7;
    startRun(config);
    elapse(kTick);
    EXPECT_EQ(host.pending(), (std::vector<Posted>{{GatewayHost::Message::Dial, 0, 0}}));
}

class Stopping : public RunControlFixture {};

TEST_F(Stopping, WithoutWorkersTheRunStopsAtOnce) {
    startRun();
    // With no worker running, nothing is asked and RunStopped with lParam 0 is posted at once; the
    // run ends only when that message is delivered.
    run->requestStop();
    EXPECT_TRUE(host.questions().empty());
    EXPECT_EQ(host.pending(), (std::vector<Posted>{{GatewayHost::Message::RunStopped, 0, 0}}));
    deliver();
    expectStopped();
    run->startStopClicked();
    EXPECT_TRUE(run->isActive()) << "the button starts the next run";
}

TEST_F(Stopping, AnsweringNoKeepsTheRunAndDownloadNowStaysOffUntilTheNextWaitingTick) {
    startRun();
    downloadOnce();
    elapse(kTick);
    workers->setUploadStep(Step::Hold);
    startUpload();
    ASSERT_TRUE(workers->waitForEntered(4));

    // No answer is set, so the stop is declined: the run keeps going, but Download now stays off
    // until a tick that finds the run waiting turns it back on.
    run->requestStop();
    EXPECT_EQ(host.questions(), std::vector<std::string>{"Smtp uploading is in progress.Abort?"});
    EXPECT_EQ(host.enabled(Button::DownloadNow), false);
    EXPECT_EQ(state->running, 1);
    EXPECT_EQ(host.startStopText(), "&Stop");
    EXPECT_FALSE(host.armed(kStopTimeout));
    EXPECT_TRUE(host.pending().empty());

    elapse(kTick);
    EXPECT_EQ(host.enabled(Button::DownloadNow), true);
    workers->releaseUploads();
    ASSERT_TRUE(host.waitForArmed(kUpload)) << "the pass ends as in any running run";
}

TEST_F(Stopping, TheStopCompletesOnlyAfterTheSecondWorkerEnds) {
    workers->setDownloadStep(Step::Hold);
    workers->setUploadStep(Step::Hold);
    startRun();
    elapse(kTick);
    elapse(kUpload);
    deliver();
    ASSERT_TRUE(workers->waitForEntered(2));

    host.answer(true);
    // Confirming clears state->running, disables Start/Stop and arms the 60 s stop timeout.
    run->requestStop();
    EXPECT_EQ(host.questions(), std::vector<std::string>{"Pop3 downloading is in progress.Abort?"});
    EXPECT_EQ(host.timer(kStopTimeout), 60000ms);
    EXPECT_EQ(host.enabled(Button::StartStop), false);
    EXPECT_EQ(host.lastTooltip(), "VelquorinMail - Stopping in progress");
    EXPECT_EQ(state->running, 0);

    workers->releaseDownloads();
    ASSERT_TRUE(host.waitForPosted(GatewayHost::Message::RunStopped));
    // Each ending worker posts RunStopped with lParam 1; the first delivery finds the upload still
    // running and changes nothing, and only the second completes the stop.
    EXPECT_EQ(host.pending(), (std::vector<Posted>{{GatewayHost::Message::RunStopped, 0, 1}}));
    EXPECT_EQ(workers->slots(), std::vector<int>{0}) << "the walk ends after the mailbox in hand";
    deliver();
    EXPECT_EQ(host.startStopText(), "&Stop") << "the first message does nothing";
    EXPECT_TRUE(host.armed(kStopTimeout));

    workers->releaseUploads();
    ASSERT_TRUE(host.waitForPosted(GatewayHost::Message::RunStopped));
    EXPECT_EQ(host.pending(), (std::vector<Posted>{{GatewayHost::Message::RunStopped, 0, 1}}));
    deliver();
    expectStopped();
}

TEST_F(Stopping, TheStopTimeoutAbortsWorkersStuckOnASilentServer) {
    workers->setDownloadStep(Step::Silent);
    workers->setUploadStep(Step::Silent);
    startRun();
    elapse(kTick);
    elapse(kUpload);
    deliver();
    ASSERT_TRUE(workers->waitForBlocked(2));

    host.answer(true);
    run->requestStop();
    // When the stop timeout fires, both workers are given up: each gets a status line and a log
    // row, the SMTP one last, and their connections are aborted so the blocked receives return.
    elapse(kStopTimeout);
    EXPECT_EQ(host.lastStatus(StatusLine::Pop3), "Pop3 Thread Terminated on timeout");
    EXPECT_EQ(host.lastStatus(StatusLine::Smtp), "Smtp Thread Terminated on timeout");
    EXPECT_EQ(host.logged("POP3").back(), "Pop3 Thread Terminated on timeout");
    EXPECT_EQ(host.logged("SMTP"), std::vector<std::string>{"Smtp Thread Terminated on timeout"});
    EXPECT_EQ(host.rows().back().list, GatewayHost::ActivityListId::Smtp);

    // The aborted receives return at once; the given-up workers end by themselves, silently.
    ASSERT_TRUE(workers->waitForEnded(2));
    EXPECT_EQ(workers->abortErrors(), (std::vector<int>{10053, 10053}));
    // The given-up workers end without posting; the only RunStopped, with lParam 0, came from the
    // timeout.
    EXPECT_EQ(host.pending(), (std::vector<Posted>{{GatewayHost::Message::RunStopped, 0, 0}}));
    deliver();
    expectStopped();
    EXPECT_EQ(workers->slots(), std::vector<int>{0});

    // The next run's workers get connections that are no longer aborted.
    ASSERT_TRUE(run->waitForWorkersToEnd(RecordingHost::kPatience));
    startRun();
    elapse(kTick);
    deliver();
    ASSERT_TRUE(workers->waitForBlocked(3));
}

TEST_F(Stopping, AStopConfirmedAfterTheWorkerEndedDuringTheQuestionCompletesAtOnce) {
    workers->setUploadStep(Step::Hold);
    startRun();
    startUpload();
    ASSERT_TRUE(workers->waitForEntered(1));
    // The pass ends while the question is open; run control must not hold its lock meanwhile.
    host.whileAsking([this] {
        workers->releaseUploads();
        ASSERT_TRUE(host.waitForArmed(kUpload));
    });
    host.answer(true);
    run->requestStop();
    EXPECT_EQ(host.questions(), std::vector<std::string>{"Smtp uploading is in progress.Abort?"});
    EXPECT_FALSE(host.armed(kStopTimeout)) << "nothing is left to wait for";
    EXPECT_EQ(host.pending(), (std::vector<Posted>{{GatewayHost::Message::RunStopped, 0, 0}}));
    deliver();
    expectStopped();
}

TEST_F(Stopping, AWorkerStillEndingBlocksTheNextDownloadWhichRetriesLater) {
    workers->setDownloadStep(Step::SilentThenHold);
    startRun();
    elapse(kTick);
    deliver();
    ASSERT_TRUE(workers->waitForBlocked(1));
    host.answer(true);
    run->requestStop();
    elapse(kStopTimeout);
    deliver();
    expectStopped();

    // The given-up thread has not ended yet, so no second POP3 thread may start.
    startRun();
    elapse(kTick);  // 10:01:04
    // At 10:01:04 (first tick, 60 s timeout, this tick) Connected still arrives, but no POP3
    // thread starts while the old one lives; as a failed try, the next waits the retry interval,
    // until 10:31:04.
    ASSERT_EQ(deliver(), std::vector<GatewayHost::Message>{GatewayHost::Message::Connected});
    const std::string text = "Unable to start downloading (the previous thread has not ended yet)";
    EXPECT_EQ(host.lastStatus(), text);
    EXPECT_EQ(host.logged("POP3").back(), text);
    EXPECT_EQ(host.timer(kTick), 2000ms);
    elapse(kTick);
    EXPECT_EQ(host.lastStatus(), "Next download at 10:31:04");

    // The given-up thread is still held, so a zero wait fails; once it is released, the wait
    // succeeds.
    EXPECT_FALSE(run->waitForWorkersToEnd(0ms));
    workers->releaseDownloads();
    EXPECT_TRUE(run->waitForWorkersToEnd(RecordingHost::kPatience));
}

class DialupSchedule : public RunControlFixture {
protected:
    // A due tick in dial-up mode and the dial it starts.
    void dialNow() {
        elapse(kTick);
        ASSERT_EQ(deliver(), std::vector<GatewayHost::Message>{GatewayHost::Message::Dial});
        ASSERT_NE(state->rasConnection, 0u);
    }
    // The service reports the connection; run control starts the download.
    void connect() {
        // The service's callback becomes a posted DialupEvent; delivering that posts Connected,
        // and delivering Connected starts the download.
        ASSERT_TRUE(service.report(DialupService::kStateConnected, 0));
        ASSERT_EQ(deliver(), std::vector<GatewayHost::Message>{GatewayHost::Message::DialupEvent});
        ASSERT_EQ(deliver(), std::vector<GatewayHost::Message>{GatewayHost::Message::Connected});
    }
};

TEST_F(DialupSchedule, ADialledConnectionIsHungUpWhenTheDownloadEnds) {
    startRun(ConnectionType::DialUp);
    dialNow();
    EXPECT_EQ(host.timer(kDialTimeout), 45000ms);
    connect();
    ASSERT_TRUE(host.waitForArmed(kTick));
    EXPECT_EQ(workers->slots().size(), 3u);
    // When the download ends, the dialled connection is hung up exactly once, rasConnection is
    // cleared and neither dial timer stays armed.
    EXPECT_EQ(service.callCount("hangUp"), 1u);
    EXPECT_EQ(state->rasConnection, 0u);
    EXPECT_FALSE(host.armed(kMaxConnection));
    EXPECT_FALSE(host.armed(kDialTimeout));
    EXPECT_EQ(host.logged("DUN"),
              (std::vector<std::string>{"Started dialup connection", "Connected to internet",
                                        "Disconnected dialup connection"}));
}

TEST_F(DialupSchedule, ADialThatNeverConnectsIsAbandonedAfter45SecondsAndRetriedLater) {
    startRun(ConnectionType::DialUp);
    dialNow();  // 10:00:02
    // Dialled at 10:00:02, the 45 s timeout fires at 10:00:47 and hangs up; as a failed try, the
    // next download is 30 minutes later, at 10:30:47.
    elapse(kDialTimeout);
    EXPECT_EQ(host.logged("DUN"),
              (std::vector<std::string>{"Started dialup connection",
                                        "Terminating Dialup connection on timeout",
                                        "Disconnected dialup connection"}));
    EXPECT_EQ(service.callCount("hangUp"), 1u);
    EXPECT_FALSE(host.armed(kDialTimeout));
    EXPECT_EQ(host.timer(kTick), 2000ms);
    elapse(kTick);
    EXPECT_EQ(host.lastStatus(), "Next download at 10:30:47");
    EXPECT_TRUE(workers->slots().empty());
}

TEST_F(DialupSchedule, AConnectionStillUpAfter10050SecondsIsDroppedAndLoggedOnce) {
    workers->setDownloadStep(Step::Hold);
    startRun(ConnectionType::DialUp);
    dialNow();
    connect();
    ASSERT_TRUE(workers->waitForEntered(1));
    // kMaxConnection fires every 50 s with 200 ticks left: 200 firings keep the link and the 201st
    // hangs up, 201 × 50 = 10050 s after 10:00:02, so 12:47:32.
    EXPECT_EQ(state->connectionTicksLeft, 200);
    ASSERT_EQ(clock.now(), (LocalTime{2026, 12, 12, 10, 0, 2}));

    for (int i = 0; i < 200; ++i) elapse(kMaxConnection);
    EXPECT_EQ(service.callCount("hangUp"), 0u);
    EXPECT_TRUE(host.armed(kMaxConnection));
    elapse(kMaxConnection);
    EXPECT_EQ(service.callCount("hangUp"), 1u);
    EXPECT_FALSE(host.armed(kMaxConnection));
    EXPECT_EQ(clock.now(), (LocalTime{2026, 12, 12, 12, 47, 32})) << "10050 s after connecting";

    // After the worker ends, exactly one "Max connection time reached" row exists, and there is no
    // second hang-up because the connection is already gone.
    workers->releaseDownloads();
    ASSERT_TRUE(host.waitForArmed(kTick));
    std::vector<RecordingHost::Row> maxRows;
    for (const RecordingHost::Row& row : host.rows())
        if (row.row.description == "Max connection time reached") maxRows.push_back(row);
    ASSERT_EQ(maxRows.size(), 1u);
    EXPECT_EQ(maxRows[0].row.type, "DUN");
    EXPECT_EQ(maxRows[0].row.server, "");
    EXPECT_EQ(maxRows[0].row.name, "SYSTEM");
    EXPECT_EQ(service.callCount("hangUp"), 1u) << "nothing left to hang up at the end";
}

TEST_F(DialupSchedule, StoppingWhileDiallingHangsUp) {
    startRun(ConnectionType::DialUp);
    dialNow();
    run->requestStop();
    deliver();
    expectStopped();
    EXPECT_EQ(service.callCount("hangUp"), 1u);
    EXPECT_EQ(state->rasConnection, 0u);
    // A report of the abandoned dial that was already on its way changes nothing.
    run->onMessage(GatewayHost::Message::DialupEvent, DialupService::kStateConnected, 0);
    EXPECT_TRUE(host.pending().empty());
    expectStopped();
}

}  // namespace
