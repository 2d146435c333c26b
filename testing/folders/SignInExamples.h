// One mailbox of each sign-in method, as a work folder holds them: the configuration record
// (slot 0 signs in with its password, slots 1 to 4 with each OAuth2 method in table order) and
// the mailbox settings of those four. Shared by the tests of the settings files, the TOML document
// and the mailbox editor. Test thread.
#pragma once

#include <memory>

#include "engine/config/ConfigRecord.h"
#include "engine/config/MailboxSettings.h"

inline MailboxSettingsList signInExamples() {
    MailboxSettingsList list;
    auto set = [&](std::string server, std::string mailbox, const SignInSettings& signIn) {
        MailboxSettings settings;
        settings.signIn = signIn;
        list.set({std::move(server), std::move(mailbox)}, settings);
    };
    SignInSettings microsoft;
    microsoft.method = SignInMethod::OAuth2Microsoft;
    microsoft.clientId = "11111111-2222-3333-4444-555555555555";
    microsoft.tenant = "contoso.onmicrosoft.com";
    set("outlook.office365.com:995/ssl", "office@contoso.com", microsoft);

    SignInSettings google;
    google.method = SignInMethod::OAuth2Google;
    google.clientId = "123-abc.apps.googleusercontent.com";
    google.clientSecret = "GOCSPX-google\"secret";
    set("pop.gmail.com:995/ssl", "office@example.com", google);

    SignInSettings custom;
    custom.method = SignInMethod::OAuth2Custom;
    custom.clientId = "gateway";
    custom.authorizeUrl = "http://127.0.0.1:8080/authorize";
    custom.tokenUrl = "http://localhost:8080/token";
    custom.deviceUrl = "https://id.example.org/device";
    custom.scope = "pop offline_access";
    set("127.0.0.1:1110", "carol", custom);

    SignInSettings appOnly;
    appOnly.method = SignInMethod::MicrosoftAppOnly;
    appOnly.clientId = "66666666-7777-8888-9999-000000000000";
    appOnly.clientSecret = "app~secret.value";
    appOnly.tenant = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
    appOnly.tokenUrl = "https://login.microsoftonline.us/contoso/oauth2/v2.0/token";
    appOnly.scope = "https://outlook.office365.us/.default";
    set("outlook.office365.com:995/ssl", "shared@contoso.com", appOnly);
    return list;
}

// The configuration the examples belong to, with a password mailbox first.
inline std::unique_ptr<ConfigRecord> signInExampleRecord() {
    auto record = std::make_unique<ConfigRecord>(ConfigRecord::defaults());
    record->connectionType = 2;
    record->smtpServer.assign("mail.office.lan");
    auto add = [&](std::size_t slot, std::string_view server, std::string_view mailbox,
                   std::string_view password) {
        MailboxEntry& entry = record->mailboxes[slot];
        entry.enabled = 1;
        entry.server.assign(server);
        entry.mailbox.assign(mailbox);
        entry.password.assign(password);
        entry.recipient.assign("POSTMASTER@OFFICE.LAN");
        entry.deleteAfterDownload = 1;
    };
    add(0, "pop.example.net", "alice", "alice-pw");
    std::size_t slot = 1;
    const MailboxSettingsList examples = signInExamples();
    for (const auto& [key, settings] : examples.entries()) add(slot++, key.server, key.mailbox, "");
    return record;
}
