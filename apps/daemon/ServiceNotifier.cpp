/*
 * Builds notify-protocol state strings and passes each through one private send to sd_notify, and
 * derives the watchdog period and the one-line status text from the health state.
 */
#include "apps/daemon/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

void ServiceNotifier::send(const std::string& state) {
    // A lost notification is not worth more than a lost journal line: the result is not used.
    (void)sd_notify(0, state.c_str());
}

void ServiceNotifier::ready(const std::string& status) {
    // READY=1 and the first status go in one message, separated by a newline as the protocol's
    // assignments are.
    send("READY=1\nSTATUS=" + status);
}

void ServiceNotifier::status(const std::string& status) {
    send("STATUS=" + status);
}

void ServiceNotifier::reloading() {
    send("RELOADING=1\nSTATUS=reloading the configuration");
}

void ServiceNotifier::stopping() {
    send("STOPPING=1\nSTATUS=stopping");
}

void ServiceNotifier::alive() {
    send("WATCHDOG=1");
}

std::chrono::milliseconds ServiceNotifier::watchdogPeriod() {
    std::uint64_t usec = 0;
    // A result of zero or less means no watchdog for this process; otherwise usec holds its
    // timeout.
    if (sd_watchdog_enabled(0, &usec) <= 0) return std::chrono::milliseconds(0);
    // Halved so that a late alive() still lands before the timeout: a 30 s watchdog gives 15000
    // ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(usec)) /
           2;
}

std::string ServiceNotifier::statusText(const std::optional<std::string>& nextDownload,
                                        const HealthState& health) {
    int failing = 0;
    for (const MailboxHealth& mailbox : health.mailboxes) {
        // A mailbox counts once even when it both has failures and needs sign-in.
        if (mailbox.consecutiveFailures > 0 || mailbox.needsSignIn) ++failing;
    }
    std::string text = nextDownload ? "next download " + *nextDownload : "no download scheduled";
    text += ", " + std::to_string(health.upload.waiting) + " waiting";
    text +=
        ", " + std::to_string(failing) + (failing == 1 ? " mailbox failing" : " mailboxes failing");
    return text;
}
