/*
 * Both fields are guarded by one mutex, and each accessor only copies or replaces its field under
 * it, so a reader on any thread gets a whole snapshot while a Start replaces it.
 */
#include "engine/control/GatewayState.h"

GatewayState::GatewayState(WorkFolder folder)
    : workFolder(std::move(folder)), config_(std::make_shared<const ConfigRecord>()) {}

std::shared_ptr<const ConfigRecord> GatewayState::config() const {
    MutexLock lock(mutex_);
    return config_;
}

void GatewayState::setConfig(std::shared_ptr<const ConfigRecord> config) {
    MutexLock lock(mutex_);
    config_ = std::move(config);
}

SmtpServerAddress GatewayState::smtpAddress() const {
    MutexLock lock(mutex_);
    return smtpAddress_;
}

void GatewayState::setSmtpAddress(SmtpServerAddress address) {
    MutexLock lock(mutex_);
    smtpAddress_ = std::move(address);
}
