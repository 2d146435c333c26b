// HealthEvaluation: the health state judged against the alert settings: OK, WARNING or CRITICAL
// for each mailbox and for the spool, each with its reason, and the alert conditions that hold.
//
// The levels are those of monitoring plugins, and their values are the plugin exit codes
// (`velquorin-config status --check`). Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config/AlertSettings.h"
#include "engine/config/MailboxKey.h"
#include "engine/health/HealthCondition.h"
#include "engine/health/HealthState.h"

enum class HealthLevel { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
std::string_view healthLevelName(HealthLevel level);

struct HealthFinding {
    HealthLevel level = HealthLevel::Ok;
    std::string reason;
};

struct MailboxFinding : HealthFinding {
    MailboxKey mailbox;
};

// A condition that alerts while it holds, with what it says. Conditions about the office SMTP
// server cannot be told through it (HealthCondition::throughSmtp): they go to the log and the host
// only.
struct AlertCondition {
    HealthCondition condition;
    std::string text;
};

struct HealthReport {
    std::vector<MailboxFinding> mailboxes;
    HealthFinding spool;
    HealthLevel overall = HealthLevel::Ok;
    std::vector<AlertCondition> conditions;
};

// `now` in seconds since the epoch; `utcOffset` only for the times shown in the reasons.
HealthReport evaluateHealth(const HealthState& state, const AlertSettings& settings,
                            std::int64_t now, long utcOffset = 0);
