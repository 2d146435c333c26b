/*
 * Builds the gateway's parts: the shared GatewayState over the work folder, the dial-up connection
 * over it, the download workers the factory makes, and the run control over all of them. The
 * public constructor wires in the pppd dial-up service and mail workers with OAuth login, a health
 * recorder and a road journal.
 */
#include "engine/control/Gateway.h"

#include "engine/control/MailGatewayWorkers.h"
#include "engine/control/OAuthMailboxLogin.h"
#include "engine/health/HealthRecorder.h"
#include "engine/log/RoadJournal.h"
#include "platform/PppdDialupService.h"

Gateway::Gateway(GatewayHost& host, ActivityLog& log, const Clock& clock, WorkFolder workFolder,
                 VqTlsOptions tlsOptions)
    : Gateway(host, log, clock, std::move(workFolder), std::make_unique<PppdDialupService>(),
              [&](std::shared_ptr<GatewayState> state) {
                  auto login = std::make_unique<OAuthMailboxLogin>(state->workFolder);
                  auto health = std::make_shared<HealthRecorder>(state->workFolder, clock, host);
                  auto road = std::make_shared<RoadJournal>(state->workFolder, clock);
                  return std::make_shared<MailGatewayWorkers>(std::move(state), host, log,
                                                              std::move(tlsOptions), health,
                                                              std::move(login), std::move(road));
              }) {}

Gateway::Gateway(GatewayHost& host, ActivityLog& log, const Clock& clock, WorkFolder workFolder,
                 std::unique_ptr<DialupService> dialupService, const WorkersFactory& makeWorkers)
    : dialupService_(std::move(dialupService)),
      state_(std::make_shared<GatewayState>(std::move(workFolder))),
      dialup_(*dialupService_, host, log, clock, *state_),
      workers_(makeWorkers(state_)),
      runControl_(host, log, clock, state_, workers_, dialup_) {}
