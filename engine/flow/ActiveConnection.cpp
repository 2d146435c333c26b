/*
 * Keeps the attached client pointer and a sticky aborted flag under one mutex. Attachment sets the
 * pointer when built and clears it when destroyed, and attach aborts a client at once when abort()
 * came first.
 */
#include "engine/flow/ActiveConnection.h"

#include "protocol/VqProtocolClient.h"

ActiveConnection::Attachment::Attachment(ActiveConnection& connection, VqProtocolClient& client)
    : connection_(connection) {
    connection_.attach(&client);
}

ActiveConnection::Attachment::~Attachment() {
    connection_.detach();
}

void ActiveConnection::attach(VqProtocolClient* client) {
    MutexLock lock(mutex_);
    client_ = client;
    if (aborted_) client_->abort();
}

void ActiveConnection::detach() {
    MutexLock lock(mutex_);
    client_ = nullptr;
}

void ActiveConnection::abort() {
    MutexLock lock(mutex_);
    aborted_ = true;
    if (client_ != nullptr) client_->abort();
}

bool ActiveConnection::aborted() const {
    MutexLock lock(mutex_);
    return aborted_;
}

void ActiveConnection::reset() {
    MutexLock lock(mutex_);
    aborted_ = false;
}
