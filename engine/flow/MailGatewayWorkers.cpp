/*
 * Runs one POP3 download of a mailbox slot or one SMTP upload of the spool, each with a context
 * built from the shared gateway state at the moment of the call. A call does nothing while no
 * configuration is set.
 */
#include "engine/flow/MailGatewayWorkers.h"

#include "engine/flow/DownloadContext.h"
#include "engine/flow/DownloadMailbox.h"
#include "engine/flow/SmtpUpload.h"
#include "engine/flow/UploadContext.h"

MailGatewayWorkers::MailGatewayWorkers(std::shared_ptr<GatewayState> state,
                                       ActivityDisplay& display, ActivityLog& log,
                                       VqTlsOptions tlsOptions, std::unique_ptr<MailboxLogin> login)
    : state_(std::move(state)),
      display_(display),
      log_(log),
      tlsOptions_(std::move(tlsOptions)),
      login_(std::move(login)) {}

void MailGatewayWorkers::downloadMailbox(int slot) {
    // Holding this pointer keeps the configuration alive through the session, should the state
    // replace it meanwhile.
    std::shared_ptr<const ConfigRecord> config = state_->config();
    if (!config) return;
    DownloadContext context{
        *config, state_->workFolder,     state_->running, state_->downloadError, display_,
        log_,    state_->pop3Connection, tlsOptions_,     login_.get()};
    DownloadMailbox(context, slot);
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
                          state_->smtpConnection};
    UploadSpool(context);
}
