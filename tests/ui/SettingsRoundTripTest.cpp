// Every setting beside VLQRIN.CFG at its smallest and its largest value goes through the three
// ways an office changes settings, one after the other, and comes out unchanged: imported from
// TOML by velquorin-config, saved by the configuration dialog with nothing touched, exported
// again. The values come from the settings' tables, so a setting added to a table is taken along.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "apps/config/ConfigTomlReader.h"
#include "apps/config/ConfigTomlWriter.h"
#include "apps/config/ConfigTool.h"
#include "engine/config/MailboxSettingsCheck.h"
#include "engine/config/SettingValues.h"
#include "engine/config/Settings.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/CMessageBox.h"
#include "ui/config/CConfigure.h"

namespace {

constexpr const char* kServer = "pop.example.com:995/ssl";
constexpr const char* kMailbox = "office";

// A PEM file whose absolute path is exactly `length` bytes long, in folders under `root`.
std::string pemFileOfLength(const std::string& root, std::size_t length) {
    std::string path = root;
    while (path.size() + 1 + 200 < length) {
        path += "/" + std::string(199, 'd');
        std::filesystem::create_directory(path);
    }
    path += "/" + std::string(length - path.size() - 1, 'f');
    writeBytes(path, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    return path;
}

// The longest text the setting's rules accept.
std::string longestText(const SettingInfo& info, const std::string& root) {
    const auto most = static_cast<std::size_t>(info.most);
    if (info.kind == SettingKind::Path) return pemFileOfLength(root, most);
    if (info.fault == SettingChecks::urlFault)
        return "https://id.example.org/" + std::string(most - 23, 'u');
    if (info.fault == SettingChecks::mailAddressFault)
        return std::string(most - 12, 'p') + "@example.org";
    // A tenant is a domain name: at most 253 characters, labels of at most 63.
    if (info.key == "oauth_tenant") {
        std::string domain;
        while (domain.size() + 64 <= 253) domain += std::string(63, 't') + ".";
        return domain + std::string(253 - domain.size(), 'n');
    }
    return std::string(most, 'x');
}

// The smallest and the largest value of the setting.
std::pair<SettingValue, SettingValue> extremes(const SettingInfo& info, const std::string& root) {
    switch (info.kind) {
        case SettingKind::Flag:
            return {false, true};
        case SettingKind::Count:
            return {info.least, info.most};
        case SettingKind::Choice:
            return {std::int64_t{0}, static_cast<std::int64_t>(info.choices.size() - 1)};
        case SettingKind::Text:
        case SettingKind::Path:
            break;
    }
    return {std::string(), longestText(info, root)};
}

// A mailbox's settings in which `value` of `row` can stand: the sign-in it needs around it.
MailboxSettings mailboxAround(MailboxSetting id, const SettingValue& value) {
    MailboxSettings settings;
    const bool signIn = settingRow(id).info.group == kSignInGroup;
    const bool empty =
        std::holds_alternative<std::string>(value) && std::get<std::string>(value).empty();
    if (signIn && id != MailboxSetting::SignIn && !empty) {
        SignInSettings& s = settings.signIn;
        s.clientId = "gateway";
        if (id == MailboxSetting::Tenant) {
            s.method = SignInMethod::OAuth2Microsoft;
        } else {
            s.method = SignInMethod::OAuth2Custom;
            s.tokenUrl = "https://id.example.org/token";
            s.authorizeUrl = "https://id.example.org/authorize";
            s.scope = "pop";
        }
    }
    settingRow(id).access.set(settings, value);
    if (id == MailboxSetting::SignIn) {
        SignInSettings& s = settings.signIn;
        if (usesOAuth2(s.method)) s.clientId = "gateway";
        if (s.method == SignInMethod::MicrosoftAppOnly) {
            s.clientSecret = "secret";
            s.tenant = "contoso.onmicrosoft.com";
        }
    }
    return settings;
}

struct Tool {
    int status;
    std::string out;
    std::string err;
};

Tool runTool(const std::string& workdir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--workdir", workdir});
    std::ostringstream out;
    std::ostringstream err;
    const int status = ConfigTool::run(args, out, err);
    return {status, out.str(), err.str()};
}

class SettingsRoundTrip : public ::testing::Test {
protected:
    SettingsRoundTrip() { testApplication(); }

    // `settings` through import, the dialog's save and export; what the export holds.
    Settings roundTrip(const Settings& settings) {
        TempWorkFolder work;
        writeBytes(work.file("in.toml"),
                   ConfigTomlWriter::write(settings, ConfigTomlWriter::Passwords::Include));
        const Tool imported = runTool(work.path(), {"import", work.file("in.toml")});
        EXPECT_EQ(imported.status, 0) << imported.err;
        {
            CConfigure dialog(work.folder(), {});
            answers_.answer(true);
            dialog.saveAndExit();
            EXPECT_FALSE(dialog.isVisible());
            for (const auto& box : answers_.shown()) {
                EXPECT_TRUE(box.question) << box.text.toStdString();
            }
        }
        const Tool exported = runTool(work.path(), {"export", "--with-passwords"});
        EXPECT_EQ(exported.status, 0) << exported.err;
        ConfigTomlReader reader(nullptr);
        std::unique_ptr<Settings> read = reader.read(exported.out);
        EXPECT_TRUE(read) << (reader.errors().empty() ? "" : reader.errors()[0].message);
        return read ? *read : Settings{};
    }

    // A configuration with one mailbox on a TLS server, as every case's background.
    static Settings base() {
        Settings settings;
        ConfigRecord& record = settings.record();
        record.connectionType = static_cast<std::uint32_t>(ConnectionType::Lan);
        record.smtpServer.assign("mail.office.lan");
        record.dialupEntry.assign("");
        MailboxEntry& m = record.mailboxes[0];
        m.enabled = 1;
        m.server.assign(kServer);
        m.mailbox.assign(kMailbox);
        m.password.assign("pw");
        m.recipient.assign("POSTMASTER@OFFICE.LAN");
        m.deleteAfterDownload = 1;
        return settings;
    }

    TempWorkFolder files_;  // the CA files the cases name
    CMessageBox::Answerer answers_;
};

TEST_F(SettingsRoundTrip, EveryGatewaySettingAtItsSmallestAndLargestComesBackUnchanged) {
    for (const auto& row : kGatewaySettings) {
        const auto [smallest, largest] = extremes(row.info, files_.path());
        for (const SettingValue& value : {smallest, largest}) {
            SCOPED_TRACE(std::string(row.info.key) + " = " +
                         SettingValues::cell(row.info, value).substr(0, 40));
            ASSERT_EQ(SettingValues::fault(row.info, value), "");
            Settings settings = base();
            row.access.set(settings.gateway, value);
            const Settings back = roundTrip(settings);
            EXPECT_TRUE(row.access.get(back.gateway) == value);
            EXPECT_EQ(back.gateway, settings.gateway);
        }
    }
}

TEST_F(SettingsRoundTrip, EveryMailboxSettingAtItsSmallestAndLargestComesBackUnchanged) {
    for (const auto& row : kMailboxSettings) {
        const auto [smallest, largest] = extremes(row.info, files_.path());
        for (const SettingValue& value : {smallest, largest}) {
            SCOPED_TRACE(std::string(row.info.key) + " = " +
                         SettingValues::cell(row.info, value).substr(0, 40));
            Settings settings = base();
            const MailboxSettings mailbox = mailboxAround(row.id, value);
            ASSERT_TRUE(checkMailboxSettings(mailbox).empty())
                << checkMailboxSettings(mailbox).front().reason;
            settings.mailboxes.set({kServer, kMailbox}, mailbox);
            const Settings back = roundTrip(settings);
            const MailboxSettings read = back.mailboxes.find({kServer, kMailbox});
            EXPECT_TRUE(row.access.get(read) == value);
            EXPECT_EQ(read, mailbox);
        }
    }
}

}  // namespace
