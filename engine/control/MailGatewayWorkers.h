// MailGatewayWorkers: the real mail flow behind run control: each download step is one
// DownloadMailbox session, each upload step one UploadSpool pass, both built from the shared
// GatewayState (the latest Start's configuration and SMTP address, the work folder, the worker's
// ActiveConnection), and the mailbox login that gives sessions their OAuth2 tokens.
//
// The sessions read GatewayState::running between messages and pairs, so a Stop ends the step
// after the message or pair in hand; a download's failures set GatewayState::downloadError, and a
// pass's pairs that cannot be filed count in GatewayState::uploadErrors.
//
// With a HealthRecorder, each session, pass and round is recorded in the health state when it
// ends (see HealthRecorder); alert mails go to the SMTP server of the latest Start.
//
// Threads: downloadMailbox on the POP3 worker, uploadSpool on the SMTP worker, as
// GatewayWorkers says; the display and the log must outlive the object.
#pragma once

#include <memory>
#include <optional>

#include "engine/config/MailboxSettings.h"
#include "engine/control/GatewayState.h"
#include "engine/control/GatewayWorkers.h"
#include "engine/flow/MailboxLogin.h"
#include "engine/health/HealthRecorder.h"
#include "engine/log/ActivityDisplay.h"
#include "engine/log/ActivityLog.h"
#include "engine/log/RoadRecorder.h"
#include "protocol/VqTlsOptions.h"

class MailGatewayWorkers final : public GatewayWorkers {
public:
    MailGatewayWorkers(std::shared_ptr<GatewayState> state, ActivityDisplay& display,
                       ActivityLog& log, VqTlsOptions tlsOptions = {},
                       std::shared_ptr<HealthRecorder> health = nullptr,
                       std::unique_ptr<MailboxLogin> login = nullptr,
                       std::shared_ptr<RoadRecorder> road = nullptr);

    void downloadMailbox(int slot) override;
    void uploadSpool() override;
    void downloadRoundStarted() override;
    void downloadRoundEnded() override;

private:
    // What a mailbox's session is run with: its settings beside VLQRIN.CFG, and the TLS options
    // with their CA file (its own, else the gateway's) added to the given ones.
    struct SessionSettings {
        MailboxSettings settings;
        VqTlsOptions tls;
    };
    // Nothing (reported) when the settings beside VLQRIN.CFG cannot be read: a session is never
    // run on the defaults of settings that were set.
    std::optional<SessionSettings> sessionSettingsFor(const MailboxEntry& mailbox);

    const std::shared_ptr<GatewayState> state_;
    ActivityDisplay& display_;
    ActivityLog& log_;
    const VqTlsOptions tlsOptions_;
    const std::shared_ptr<HealthRecorder> health_;
    const std::unique_ptr<MailboxLogin> login_;  // null: every mailbox uses its password
    const std::shared_ptr<RoadRecorder> road_;   // null: no road journal

    // Alert mails of a step go to the SMTP server of the latest Start, attached to the
    // worker's `connection`.
    AlertRoute alertRoute(ActiveConnection& connection) const;
};
