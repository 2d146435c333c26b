// GatewaySettings: the settings of the whole gateway that VLQRIN.CFG has no room for, and the one
// table that describes each of them (SettingInfo.h).
//
// A row's group is the TOML table that holds it ([connection], [alerts]), the object of the JSON
// file that keeps it, and the dialog page that shows it. Adding a setting: a member here (or in
// the struct of its group), an enumerator and its row below; the files, the TOML document, its
// checks, the dialog's box and the manual's test follow from the row. Constants and a plain value;
// any thread.
#pragma once

#include <array>
#include <string>

#include "engine/config/AlertSettings.h"
#include "engine/config/SettingChecks.h"
#include "engine/config/SettingInfo.h"

struct GatewaySettings {
    // A PEM file of authorities the TLS checks of every mailbox trust besides the system's, unless
    // the mailbox names its own (MailboxSettings::caFile); empty: none.
    std::string caFile;
    AlertSettings alerts;

    friend bool operator==(const GatewaySettings&, const GatewaySettings&) = default;
};

// The group of the settings that sit with the record's own under [connection] and on the
// dialog's Connection page; every other group has a table and a page of its own.
inline constexpr std::string_view kConnectionGroup = "connection";

enum class GatewaySetting {
    CaFile,
    Postmaster,
    FailuresInARow,
    HoursWithoutSuccess,
    RcvWaitMinutes,
    FailedMail,
};

inline constexpr std::array<SettingRow<GatewaySetting, GatewaySettings>, 6> kGatewaySettings = {{
    {GatewaySetting::CaFile,
     {.group = kConnectionGroup,
      .key = "ca_file",
      .kind = SettingKind::Path,
      .label = "CA file for the mailboxes",
      .help = "a PEM file of CA certificates trusted besides the system's, by every mailbox that "
              "names none of its own",
      .most = SettingLimits::kPath,
      .fault = SettingChecks::caFileFault},
     settingMember<GatewaySettings, &GatewaySettings::caFile>()},
    {GatewaySetting::Postmaster,
     {.group = "alerts",
      .key = "postmaster",
      .kind = SettingKind::Text,
      .label = "Postmaster",
      .help = "the address that receives alert and \"recovered\" mails",
      .most = SettingLimits::kAddress,
      .fault = SettingChecks::mailAddressFault},
     settingMember<GatewaySettings, &GatewaySettings::alerts, &AlertSettings::postmaster>()},
    {GatewaySetting::FailuresInARow,
     {.group = "alerts",
      .key = "failures_in_a_row",
      .kind = SettingKind::Count,
      .label = "Failures in a row",
      .help = "failed sessions in a row before a mailbox is CRITICAL",
      .least = 0,
      .most = SettingLimits::kCount,
      .offText = "off"},
     settingMember<GatewaySettings, &GatewaySettings::alerts, &AlertSettings::failuresInARow>()},
    {GatewaySetting::HoursWithoutSuccess,
     {.group = "alerts",
      .key = "hours_without_success",
      .kind = SettingKind::Count,
      .label = "Hours without success",
      .help = "hours without a successful session before a mailbox is CRITICAL",
      .unit = "hours",
      .least = 0,
      .most = SettingLimits::kCount,
      .offText = "off"},
     settingMember<GatewaySettings, &GatewaySettings::alerts,
                   &AlertSettings::hoursWithoutSuccess>()},
    {GatewaySetting::RcvWaitMinutes,
     {.group = "alerts",
      .key = "rcv_wait_minutes",
      .kind = SettingKind::Count,
      .label = "Wait in RCV",
      .help = "minutes a message may wait in RCV before the spool is CRITICAL",
      .unit = "minutes",
      .least = 0,
      .most = SettingLimits::kCount,
      .offText = "off"},
     settingMember<GatewaySettings, &GatewaySettings::alerts, &AlertSettings::rcvWaitMinutes>()},
    {GatewaySetting::FailedMail,
     {.group = "alerts",
      .key = "failed_mail",
      .kind = SettingKind::Flag,
      .label = "Failed mail",
      .help = "whether mail filed under FAILED raises an alert"},
     settingMember<GatewaySettings, &GatewaySettings::alerts, &AlertSettings::failedMail>()},
}};
static_assert(isWellFormedSettings(kGatewaySettings));

constexpr const SettingRow<GatewaySetting, GatewaySettings>& settingRow(GatewaySetting id) {
    return kGatewaySettings[static_cast<std::size_t>(id)];
}
