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
#include "engine/health/HealthState.h"

enum class HealthLevel { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
std::string_view healthLevelName(HealthLevel level);

struct HealthFinding {
    std::string subject;  // "SERVER/NAME" for a mailbox, "spool" for the spool
    HealthLevel level = HealthLevel::Ok;
    std::string reason;
};

// A condition that alerts while it holds. Conditions about the office SMTP server cannot be told
// through it (`throughSmtp` false): they go to the log and the host only.
struct AlertCondition {
    std::string id;  // "mailbox-failing:SERVER/NAME", "spool-waiting", "spool-failed",
                     // "smtp-unreachable"
    std::string text;
    bool throughSmtp = true;
};

struct HealthReport {
    std::vector<HealthFinding> mailboxes;
    HealthFinding spool;
    HealthLevel overall = HealthLevel::Ok;
    std::vector<AlertCondition> conditions;
};

// `now` in seconds since the epoch; `utcOffset` only for the times shown in the reasons.
HealthReport evaluateHealth(const HealthState& state, const AlertSettings& settings,
                            std::int64_t now, long utcOffset = 0);
