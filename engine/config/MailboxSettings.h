// MailboxSettings: the settings of one mailbox that VLQRIN.CFG has no room for, the one table that
// describes each of them (SettingInfo.h), and the settings of every mailbox by its key.
//
// A mailbox is found by its MailboxKey (server text and user name byte for byte), so it keeps its
// settings when its row moves in the list; a mailbox without an entry has the defaults (it signs in
// with its password and trusts the gateway's CA file). A row's group says where the mailbox editor
// shows it: the "signin" group in the sign-in box, every other one in the editor's form.
// Adding a setting: a member here, an enumerator and its row below; the settings file, the TOML
// document, its checks, the editor's box and the manual's test follow from the row. Constants and
// plain values, not synchronised.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/MailboxKey.h"
#include "engine/config/SettingChecks.h"
#include "engine/config/SettingInfo.h"
#include "engine/config/SignInSettings.h"

struct MailboxSettings {
    SignInSettings signIn;
    // A PEM file of authorities the mailbox's TLS check trusts besides the system's; empty: the
    // gateway's (GatewaySettings::caFile).
    std::string caFile;
    // At most this many messages are queued at one check; the others wait on the server for the
    // next check. 0: no limit.
    int messagesPerCheck = 0;

    friend bool operator==(const MailboxSettings&, const MailboxSettings&) = default;
};

// The group of the sign-in's settings, which the mailbox editor shows in a box of its own and
// MailboxSettingsCheck checks together.
inline constexpr std::string_view kSignInGroup = "signin";

enum class MailboxSetting {
    SignIn,
    ClientId,
    ClientSecret,
    Tenant,
    AuthorizeUrl,
    TokenUrl,
    DeviceUrl,
    Scope,
    CaFile,
    MessagesPerCheck,
};

inline constexpr std::array<SettingRow<MailboxSetting, MailboxSettings>, 10> kMailboxSettings = {{
    {MailboxSetting::SignIn,
     {.group = kSignInGroup,
      .key = "signin",
      .kind = SettingKind::Choice,
      .label = "Sign-in",
      .help = "how the mailbox signs in: with its password, or with an OAuth2 token of a provider",
      .choices = kSignInMethods,
      .columnWidth = 90},
     settingMember<MailboxSettings, &MailboxSettings::signIn, &SignInSettings::method>()},
    {MailboxSetting::ClientId,
     {.group = kSignInGroup,
      .key = "oauth_client_id",
      .kind = SettingKind::Text,
      .label = "Client ID",
      .help = "the application the office registered at the provider",
      .most = SettingLimits::kName,
      .fault = SettingChecks::nameFault},
     settingMember<MailboxSettings, &MailboxSettings::signIn, &SignInSettings::clientId>()},
    {MailboxSetting::ClientSecret,
     {.group = kSignInGroup,
      .key = "oauth_client_secret",
      .kind = SettingKind::Text,
      .label = "Client secret",
      .help = "the application's secret, when it has one",
      .most = SettingLimits::kName,
      .secret = true},
     settingMember<MailboxSettings, &MailboxSettings::signIn, &SignInSettings::clientSecret>()},
    {MailboxSetting::Tenant,
     {.group = kSignInGroup,
      .key = "oauth_tenant",
      .kind = SettingKind::Text,
      .label = "Tenant",
      .help = "Microsoft only: common, organizations, consumers, the tenant's id or its domain",
      .most = SettingLimits::kName,
      .fault = SettingChecks::nameFault},
     settingMember<MailboxSettings, &MailboxSettings::signIn, &SignInSettings::tenant>()},
    {MailboxSetting::AuthorizeUrl,
     {.group = kSignInGroup,
      .key = "oauth_authorize_url",
      .kind = SettingKind::Text,
      .label = "Authorize URL",
      .help = "the provider's authorize endpoint, for a browser sign-in",
      .most = SettingLimits::kUrl,
      .fault = SettingChecks::urlFault},
     settingMember<MailboxSettings, &MailboxSettings::signIn, &SignInSettings::authorizeUrl>()},
    {MailboxSetting::TokenUrl,
     {.group = kSignInGroup,
      .key = "oauth_token_url",
      .kind = SettingKind::Text,
      .label = "Token URL",
      .help = "the provider's token endpoint",
      .most = SettingLimits::kUrl,
      .fault = SettingChecks::urlFault},
     settingMember<MailboxSettings, &MailboxSettings::signIn, &SignInSettings::tokenUrl>()},
    {MailboxSetting::DeviceUrl,
     {.group = kSignInGroup,
      .key = "oauth_device_url",
      .kind = SettingKind::Text,
      .label = "Device code URL",
      .help = "the provider's device code endpoint, for a sign-in with a code",
      .most = SettingLimits::kUrl,
      .fault = SettingChecks::urlFault},
     settingMember<MailboxSettings, &MailboxSettings::signIn, &SignInSettings::deviceUrl>()},
    {MailboxSetting::Scope,
     {.group = kSignInGroup,
      .key = "oauth_scope",
      .kind = SettingKind::Text,
      .label = "Scope",
      .help = "the scope that grants POP3 access, when not the provider's default",
      .most = SettingLimits::kScope},
     settingMember<MailboxSettings, &MailboxSettings::signIn, &SignInSettings::scope>()},
    {MailboxSetting::CaFile,
     {.group = "trust",
      .key = "ca_file",
      .kind = SettingKind::Path,
      .label = "CA file",
      .help = "a PEM file of CA certificates this mailbox's server is trusted by besides the "
              "system's; empty: the gateway's",
      .most = SettingLimits::kPath,
      .fault = SettingChecks::caFileFault},
     settingMember<MailboxSettings, &MailboxSettings::caFile>()},
    {MailboxSetting::MessagesPerCheck,
     {.group = "download",
      .key = "messages_per_check",
      .kind = SettingKind::Count,
      .label = "Messages per check",
      .help = "the most messages queued at one check; the others wait on the server for the next",
      .unit = "messages",
      .least = 0,
      .most = 9998,  // the queue numbers of one mailbox
      .offText = "no limit"},
     settingMember<MailboxSettings, &MailboxSettings::messagesPerCheck>()},
}};
static_assert(isWellFormedSettings(kMailboxSettings));

constexpr const SettingRow<MailboxSetting, MailboxSettings>& settingRow(MailboxSetting id) {
    return kMailboxSettings[static_cast<std::size_t>(id)];
}

// The settings of every mailbox that has other than the defaults, by key.
class MailboxSettingsList {
public:
    // The mailbox's settings; the defaults when it has none.
    MailboxSettings find(const MailboxKey& key) const;
    MailboxSettings find(const MailboxEntry& mailbox) const {
        return find(MailboxKey::of(mailbox));
    }

    // Keeps `settings` for the mailbox, replacing what it had; the defaults keep nothing.
    void set(const MailboxKey& key, const MailboxSettings& settings);

    // The entries, each key once, none with the defaults only, in the order they were set.
    const std::vector<std::pair<MailboxKey, MailboxSettings>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    friend bool operator==(const MailboxSettingsList&, const MailboxSettingsList&) = default;

private:
    std::vector<std::pair<MailboxKey, MailboxSettings>> entries_;
};
