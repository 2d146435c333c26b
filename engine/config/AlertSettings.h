// AlertSettings: when the gateway counts as unwell and whom it tells. Settings of the whole
// gateway (GatewaySettings.h, the table [alerts]), read by the engine at each check so that a
// change takes effect without a restart. A plain value; any thread.
#pragma once

#include <string>

struct AlertSettings {
    // Where alert and "recovered" mails go, through the office SMTP server; empty: none are sent
    // (the conditions are still shown and logged).
    std::string postmaster;
    // A mailbox is CRITICAL after this many failed sessions in a row (WARNING from the first).
    // For each of the three numbers, 0 turns its check off.
    int failuresInARow = 3;
    // ... or when no session has succeeded for this many hours.
    int hoursWithoutSuccess = 24;
    // The spool is CRITICAL when a message has waited in RCV this many minutes (WARNING from
    // half of it).
    int rcvWaitMinutes = 60;
    // Mail filed under FAILED makes the spool WARNING and raises an alert.
    bool failedMail = true;

    friend bool operator==(const AlertSettings&, const AlertSettings&) = default;
};
