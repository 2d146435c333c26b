// AlertsToml: the table [alerts] of the configuration document, the alert settings that live in
// ALERTS.JSN beside VLQRIN.CFG (see AlertSettings).
//
//   [alerts]
//   postmaster = "postmaster@office.example"   # empty or missing: no alert mails
//   failures_in_a_row = 3
//   hours_without_success = 24
//   rcv_wait_minutes = 60
//   failed_mail = true
//
// Missing keys take the defaults. Plain functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/config/ConfigTomlError.h"
#include "engine/health/AlertSettings.h"

namespace AlertsToml {

inline constexpr std::string_view kTable = "alerts";

// The settings of `document`'s [alerts] table: nothing when the document has none (or is not
// TOML, which the configuration reader reports); faults are added to `errors`.
std::optional<AlertSettings> read(std::string_view document, std::vector<ConfigTomlError>& errors);

// The table as export writes it, with a blank line before it.
std::string write(const AlertSettings& settings);

}  // namespace AlertsToml
