/*
 * Turns each run-control step into one mail session. downloadMailbox takes a snapshot of the
 * latest Start's configuration, loads the mailbox's settings and CA file through
 * sessionSettingsFor, and runs DownloadMailbox with a DownloadContext over the shared state;
 * uploadSpool runs UploadSpool with an UploadContext in the same way. The configuration is read
 * once per step, so a Start that replaces it mid-step does not change that step. Each outcome is
 * handed to the HealthRecorder only when one was given, with alerts routed to the latest Start's
 * SMTP address through the calling worker's own connection.
 */
#include "engine/control/MailGatewayWorkers.h"

#include "engine/config/Settings.h"
#include "engine/flow/DownloadContext.h"
#include "engine/flow/DownloadMailbox.h"
#include "engine/flow/SmtpUpload.h"
#include "engine/flow/UploadContext.h"

namespace {

constexpr const char* kUnreadableSettings = "Unable to read the settings beside the configuration";

}  // namespace

MailGatewayWorkers::MailGatewayWorkers(std::shared_ptr<GatewayState> state,
                                       ActivityDisplay& display, ActivityLog& log,
                                       VqTlsOptions tlsOptions,
                                       std::shared_ptr<HealthRecorder> health,
                                       std::unique_ptr<MailboxLogin> login,
                                       std::shared_ptr<RoadRecorder> road)
    : state_(std::move(state)),
      display_(display),
      log_(log),
      tlsOptions_(std::move(tlsOptions)),
      health_(std::move(health)),
      login_(std::move(login)),
      road_(std::move(road)) {}

AlertRoute MailGatewayWorkers::alertRoute(ActiveConnection& connection) const {
    // The address is read fresh on each call, so an alert goes to the server of the Start that is
    // current when the step ends.
    const SmtpServerAddress address = state_->smtpAddress();
    return AlertRoute{address.host, address.port, &connection};
}

std::optional<MailGatewayWorkers::SessionSettings> MailGatewayWorkers::sessionSettingsFor(
    const MailboxEntry& mailbox) {
    GatewaySettings gateway;
    MailboxSettingsList mailboxes;
    Status read = Settings::loadGateway(state_->workFolder, gateway);
    // The mailbox list is loaded only when the gateway settings loaded; either failure leaves
    // `read` not ok, and the session is skipped.
    if (read.ok()) read = Settings::loadMailboxes(state_->workFolder, mailboxes);
    if (!read.ok()) {
        // What was set for this mailbox (its CA file, say) is unknown: its session is not tried,
        // rather than run as if nothing had been set.
        const std::string text = kUnreadableSettings + (": " + read.toString());
        display_.setStatusText(ActivityDisplay::StatusLine::Pop3, text);
        log_.WritePop3Log("POP3", mailbox.server.view(), mailbox.mailbox.view(), text);
        return std::nullopt;
    }
    // mailboxes.find gives this mailbox's settings; the TLS options start as the ones the object
    // was built with.
    SessionSettings session{mailboxes.find(mailbox), tlsOptions_};
    // A CA file from caFileFor replaces the given one only when it is non-empty; an empty result
    // keeps tlsOptions_'s own.
    if (std::string caFile = caFileFor(gateway, session.settings); !caFile.empty())
        session.tls.caFile = caFile;
    return session;
}

void MailGatewayWorkers::downloadMailbox(int slot) {
    std::shared_ptr<const ConfigRecord> config = state_->config();
    if (!config) return;
    const std::optional<SessionSettings> session =
        sessionSettingsFor(config->mailbox(static_cast<std::size_t>(slot)));
    DownloadContext context{*config,
                            state_->workFolder,
                            state_->running,
                            state_->downloadError,
                            display_,
                            log_,
                            state_->pop3Connection,
                            session ? session->tls : tlsOptions_,
                            login_.get(),
                            road_.get()};
    if (session) context.settings = session->settings;
    // The round's flag stays set once set; this session's own failure is read from a clear one.
    const int earlier = state_->downloadError.exchange(0);
    if (session) {
        DownloadMailbox(context, slot);
    } else {
        // Unreadable settings count as this session's failure, with the fixed text as its reason.
        state_->downloadError = 1;
        context.outcome.failure = kUnreadableSettings;
    }
    const bool failed = state_->downloadError != 0;
    if (earlier != 0) state_->downloadError = 1;
    if (!health_) return;
    const MailboxEntry& mailbox = config->mailbox(static_cast<std::size_t>(slot));
    MailboxSessionResult result;
    result.mailbox = MailboxKey::of(mailbox);
    result.failed = failed;
    if (failed) {
        // A failure that left no outcome text falls back to pointing at the POP3 log.
        result.reason = context.outcome.failure.empty() ? "download error (see the POP3 log)"
                                                        : context.outcome.failure;
    }
    result.queued = context.outcome.queued;
    result.tokenExpiry = context.outcome.tokenExpiry;
    result.needsSignIn = context.outcome.needsSignIn;
    result.syncFailed = context.outcome.syncFailed;
    health_->mailboxSession(result, alertRoute(state_->pop3Connection));
}

void MailGatewayWorkers::uploadSpool() {
    std::shared_ptr<const ConfigRecord> config = state_->config();
    if (!config) return;
    SmtpServerAddress address = state_->smtpAddress();
    UploadContext context{std::string(config->smtpServer.view()),
                          address.host,
                          address.port,
                          state_->workFolder,
                          state_->running,
                          state_->uploadErrors,
                          display_,
                          log_,
                          state_->smtpConnection,
                          road_.get()};
    const int found = UploadSpool(context);
    if (!health_) return;
    UploadPassResult result;
    result.found = found;
    result.delivered = context.outcome.delivered;
    result.failed = context.outcome.failed;
    result.unreachable = context.outcome.unreachable;
    health_->uploadPass(result, alertRoute(state_->smtpConnection));
}

void MailGatewayWorkers::downloadRoundStarted() {
    if (health_) health_->roundStarted();
}

void MailGatewayWorkers::downloadRoundEnded() {
    if (!health_) return;
    std::vector<MailboxKey> active;
    if (std::shared_ptr<const ConfigRecord> config = state_->config()) {
        // The keys of the active slots in the latest configuration tell the recorder which
        // mailboxes the round covered; there are none when the configuration is null.
        for (std::size_t slot = 0; slot < ConfigRecord::kSlots; ++slot) {
            const MailboxEntry& m = config->mailbox(slot);
            if (m.isActive()) active.push_back(MailboxKey::of(m));
        }
    }
    // The round counts as a success only if no session set downloadError, which downloadMailbox
    // keeps set once any session of the round has failed.
    health_->roundEnded(state_->downloadError == 0, alertRoute(state_->pop3Connection), active);
}
