#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/config/ConfigTool.h"
#include "engine/config/ConfigDialogRows.h"
#include "engine/config/ConfigFile.h"
#include "engine/files/WorkFolderLock.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

ToolResult runTool(const std::string& workdir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--workdir", workdir});
    std::ostringstream out;
    std::ostringstream err;
    int status = ConfigTool::run(args, out, err);
    return {status, out.str(), err.str()};
}

// A configuration as the dialog saves it: three mailboxes, two distribution entries.
std::unique_ptr<ConfigRecord> dialogRecord() {
    ConfigDialogRows rows;
    rows.connection = ConnectionType::Lan;
    rows.checkInterval = ConfigTime::fromHms(0, 15, 0);
    rows.retryInterval = ConfigTime::fromHms(0, 5, 30);
    rows.smtpServer = "mail.office.lan:2525";
    rows.dialupUser = "dialer";
    rows.dialupPassword = "dial'\"pw";
    rows.dialupEntry = "provider";
    using M = MailboxField;
    using D = DistributionField;
    rows.mailboxes = {
        {{M::Enabled, "Yes"},
         {M::Server, "pop.example.com/ssl:995"},
         {M::Mailbox, "alice"},
         {M::Password, "alice\\pw\t"},
         {M::Recipient, "ALICE@OFFICE.LAN"},
         {M::DeleteAfterDownload, "Yes"},
         {M::MaxSize, "10"},
         {M::DistributionMode, "Received Header (Use List)"}},
        {{M::Enabled, "No"},
         {M::Server, "pop.example.net"},
         {M::Mailbox, "bob"},
         {M::Recipient, "BOB@OFFICE.LAN"},
         {M::AlternateRecipient, "ALICE@OFFICE.LAN"},
         {M::DeleteAfterDownload, "No"},
         {M::MaxSize, "26"},
         {M::DistributionMode, "TO/CC/BCC Header"}},
        {{M::Enabled, "Yes"},
         {M::Server, "pop.example.org:110"},
         {M::Mailbox, "carol"},
         {M::Password, "c\"a#r=o l"},
         {M::Recipient, "CAROL@OFFICE.LAN"},
         {M::DeleteAfterDownload, "Yes"},
         {M::MaxSize, "0"},
         {M::DistributionMode, "Custom Field"}},
    };
    rows.distribution = {
        {{D::ReceivedEmail, "INFO@EXAMPLE.COM"},
         {D::Recipient, "ALICE@OFFICE.LAN"},
         {D::AlternateRecipient, "BOB@OFFICE.LAN"}},
        {{D::ReceivedEmail, "SALES@EXAMPLE.COM"},
         {D::FriendlyName, "SALES \"DESK\""},
         {D::Recipient, "CAROL@OFFICE.LAN"}},
    };
    return std::make_unique<ConfigRecord>(rows.toRecord());
}

// Records no dialog of ours makes but older files hold: bytes of a single-byte code page, a
// check flag that disagrees with the name, a logon domain, a picker value with a date part, an
// unused slot between used ones.
std::unique_ptr<ConfigRecord> unusualRecord() {
    auto record = dialogRecord();
    record->distribution[1].friendlyName.assign("M\xDCLLER");
    record->distribution[0].checkFriendlyName = 1;
    record->dialupDomain.assign("OFFICE");
    record->checkInterval = ConfigTime{45123.75, ConfigTime::kValid};
    record->retryInterval = ConfigTime{0.0, ConfigTime::kNull};
    record->mailboxes[1] = MailboxEntry{};
    record->mailboxes[5].server.assign("late.example.com");
    record->mailboxes[5].recipient.assign("LATE@OFFICE.LAN");
    record->connectionType = 1;
    return record;
}

TEST(ConfigToolRoundTrip, ExportThenImportGivesTheSameFileByteForByte) {
    struct Case {
        const char* name;
        std::unique_ptr<ConfigRecord> record;
    };
    std::vector<Case> cases;
    cases.push_back({"defaults", std::make_unique<ConfigRecord>(ConfigRecord::defaults())});
    cases.push_back({"dialog", dialogRecord()});
    cases.push_back({"unusual", unusualRecord()});
    auto full = std::make_unique<ConfigRecord>(ConfigRecord::defaults());
    for (std::size_t i = 0; i < ConfigRecord::kSlots; ++i) {
        const std::string n = std::to_string(i);
        const std::string server = "pop" + n + ".example.com";
        const std::string password = "pw" + n;
        const std::string received = "A" + n + "@EXAMPLE.COM";
        const std::string user(127, 'm');
        const std::string recipient(128, 'R');
        full->mailboxes[i].server.assign(server);
        full->mailboxes[i].mailbox.assign(user);
        full->mailboxes[i].password.assign(password);
        full->mailboxes[i].recipient.assign(recipient);
        full->distribution[i].receivedEmail.assign(received);
        full->distribution[i].recipient.assign("B@OFFICE");
    }
    cases.push_back({"128 of each", std::move(full)});

    for (const Case& c : cases) {
        for (bool withPasswords : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withPasswords ? " with passwords" : ""));
            TempWorkFolder work;
            ASSERT_TRUE(saveConfig(WorkFolder(work.path()), *c.record));
            const std::string original = readBytes(work.file("VLQRIN.CFG"));

            std::vector<std::string> args = {"export", "--output", work.file("config.toml")};
            if (withPasswords) args.push_back("--with-passwords");
            ToolResult exported = runTool(work.path(), args);
            ASSERT_EQ(exported.status, 0) << exported.err;
            // Without passwords the file must not leak one.
            std::string toml = readBytes(work.file("config.toml"));
            EXPECT_EQ(toml.find("r=o l") != std::string::npos,
                      withPasswords && std::string(c.name) != "defaults" &&
                          std::string(c.name) != "128 of each");
            EXPECT_EQ(std::filesystem::status(work.file("config.toml")).permissions() &
                          std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

            ToolResult imported = runTool(work.path(), {"import", work.file("config.toml")});
            ASSERT_EQ(imported.status, 0) << imported.err << "\n" << toml;
            EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), original) << toml;
            EXPECT_EQ(readBytes(work.file("VLQRIN.BAK")), original);
        }
    }
}

TEST(ConfigToolPasswords, ImportWithoutPasswordsKeepsThoseOfTheSameMailboxWhereverItMoved) {
    TempWorkFolder work;
    ASSERT_TRUE(saveConfig(WorkFolder(work.path()), *dialogRecord()));
    writeBytes(work.file("moved.toml"), R"([connection]
type = "lan"
smtp_server = "mail.office.lan"
[[mailboxes]]
server = "pop.example.org:110"
mailbox = "carol"
recipient = "CAROL@OFFICE.LAN"
delete_after_download = true
[[mailboxes]]
server = "pop.example.com/ssl:995"
mailbox = "alice"
recipient = "ALICE@OFFICE.LAN"
delete_after_download = true
)");
    ToolResult result = runTool(work.path(), {"import", work.file("moved.toml")});
    ASSERT_EQ(result.status, 0) << result.err;
    ConfigRecord record;
    ASSERT_TRUE(loadConfig(WorkFolder(work.path()), record));
    EXPECT_EQ(record.mailboxes[0].password.view(), "c\"a#r=o l");
    EXPECT_EQ(record.mailboxes[1].password.view(), "alice\\pw\t");
    EXPECT_EQ(record.dialupPassword.view(), "dial'\"pw");
    EXPECT_TRUE(record.mailboxes[2].server.empty());
}

TEST(ConfigToolPasswords, ANewMailboxWithoutPasswordIsAnErrorNotAnEmptyPassword) {
    TempWorkFolder work;
    ASSERT_TRUE(saveConfig(WorkFolder(work.path()), *dialogRecord()));
    const std::string before = readBytes(work.file("VLQRIN.CFG"));
    writeBytes(work.file("new.toml"),
               "[[mailboxes]]\nserver = \"pop.other.com\"\n"
               "mailbox = \"dave\"\nrecipient = \"DAVE@OFFICE\"\n"
               "delete_after_download = false\n");
    ToolResult result = runTool(work.path(), {"import", work.file("new.toml")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("new.toml:1: mailboxes[0]: `password` is missing"), std::string::npos)
        << result.err;
    EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), before);
}

TEST(ConfigToolErrors, EachFaultNamesFileLineAndFieldAndWritesNothing) {
    std::string mailboxes129;
    for (int i = 0; i < 129; ++i) {
        mailboxes129 += "[[mailboxes]]\nserver = \"p" + std::to_string(i) +
                        "\"\nmailbox = \"u\"\npassword = \"\"\nrecipient = \"R@X\"\n"
                        "delete_after_download = false\n";
    }
    struct Case {
        const char* name;
        std::string toml;
        std::string expected;  // the start of the error line after the file name
    };
    const std::vector<Case> cases = {
        {"unknown key", "[connection]\ntype = \"lan\"\nsmtp_port = 25\n",
         ":3: connection.smtp_port: unknown key"},
        {"unknown table", "[schedule]\n", ":1: schedule: unknown key"},
        {"address too long",
         "[[distribution]]\nreceived_email = \"" + std::string(129, 'A') + "@X\"\n",
         ":2: distribution[0].received_email: too long: 131 bytes, at most 128"},
        {"mode label that does not exist",
         "[[mailboxes]]\nserver = \"p\"\nmailbox = \"u\"\npassword = \"\"\nrecipient = \"R@X\"\n"
         "distribution_mode = \"Received header\"\n",
         ":6: mailboxes[0].distribution_mode: \"Received header\" is not one of"},
        {"129 mailboxes", mailboxes129, ":769: mailboxes[128]: too many entries: at most 128"},
        {"port 70000", "[connection]\nsmtp_server = \"mail.office.lan:70000\"\n",
         ":2: connection.smtp_server: port 70000 is not between 1 and 65535"},
        {"POP3 port after the TLS option",
         "[[mailboxes]]\nserver = \"pop.example.com/tls:0\"\nmailbox = \"u\"\npassword = \"\"\n"
         "recipient = \"R@X\"\n",
         ":2: mailboxes[0].server: port 0 is not between 1 and 65535"},
        {"lower case recipient", "[[distribution]]\nreceived_email = \"a@example.com\"\n",
         ":2: distribution[0].received_email: must be in upper case"},
        {"interval of 24 hours", "[connection]\nretry_interval = \"24:00:00\"\n",
         ":2: connection.retry_interval: \"24:00:00\" is not a time below 24 hours"},
        {"deleting on the server not stated",
         "[[mailboxes]]\nserver = \"p\"\nmailbox = \"u\"\npassword = \"\"\nrecipient = \"R@X\"\n",
         ":1: mailboxes[0]: `delete_after_download` is missing"},
        {"wrong type", "[[mailboxes]]\nenabled = \"Yes\"\n",
         ":2: mailboxes[0].enabled: must be true or false"},
        {"not TOML", "[connection\n", ":1: not valid TOML"},
        // Without these the gateway would run on the dialog's defaults: dial its first entry.
        {"empty file", "", ": connection: the table is missing"},
        {"no connection table", "[[distribution]]\nreceived_email = \"A@X\"\n",
         ": connection: the table is missing"},
        {"no connection type", "[connection]\nsmtp_server = \"mail.office.lan\"\n",
         ":1: connection: `type` is missing"},
        {"no SMTP server", "[connection]\ntype = \"lan\"\n",
         ":1: connection: `smtp_server` is missing"},
        {"empty SMTP server", "[connection]\ntype = \"lan\"\nsmtp_server = \" \"\n",
         ":3: connection.smtp_server: an SMTP server is required"},
        // A line break would end the protocol command that sends the password.
        {"password with LF",
         "[[mailboxes]]\nserver = \"p\"\nmailbox = \"u\"\npassword = \"pw\\nPASS x\"\n"
         "recipient = \"R@X\"\ndelete_after_download = false\n",
         ":4: mailboxes[0].password: must not contain a line break"},
        {"password with CR as hex bytes",
         "[[mailboxes]]\nserver = \"p\"\nmailbox = \"u\"\n"
         "password = { bytes = \"70770d\" }\nrecipient = \"R@X\"\n"
         "delete_after_download = false\n",
         ":4: mailboxes[0].password: must not contain a line break"},
        {"password with NUL",
         "[[mailboxes]]\nserver = \"p\"\nmailbox = \"u\"\npassword = \"pw\\u0000\"\n"
         "recipient = \"R@X\"\ndelete_after_download = false\n",
         ":4: mailboxes[0].password: must not contain a NUL character"},
        {"dial-up password with CR LF",
         "[connection]\ntype = \"dialup\"\ndialup_password = \"a\\r\\nb\"\n",
         ":3: connection.dialup_password: must not contain a line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder work;
        ASSERT_TRUE(saveConfig(WorkFolder(work.path()), *dialogRecord()));
        const std::string before = readBytes(work.file("VLQRIN.CFG"));
        const std::string file = work.file("bad.toml");
        writeBytes(file, c.toml);

        for (const char* command : {"check", "import"}) {
            ToolResult result = runTool(work.path(), {command, file});
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find(file + c.expected), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("nothing written"), std::string::npos);
        }
        EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), before);
        EXPECT_FALSE(std::filesystem::exists(work.file("VLQRIN.BAK")));
    }
}

TEST(ConfigToolCommands, ShowMasksPasswordsAndNoOrADamagedConfigurationExitsWithTwo) {
    TempWorkFolder work;
    ToolResult missing = runTool(work.path(), {"show"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no configuration"), std::string::npos);
    EXPECT_EQ(runTool(work.path(), {"export"}).status, 2);
    EXPECT_EQ(runTool(work.path(), {"frobnicate"}).status, 2);

    writeBytes(work.file("VLQRIN.CFG"), "cut off");
    ToolResult damaged = runTool(work.path(), {"show"});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_NE(damaged.err.find("damaged configuration: " + work.file("VLQRIN.CFG") +
                               ": not a whole configuration: the file has 7 bytes"),
              std::string::npos)
        << damaged.err;

    ASSERT_TRUE(saveConfig(WorkFolder(work.path()), *dialogRecord()));
    ToolResult shown = runTool(work.path(), {"show"});
    ASSERT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out.find("alice\\\\pw"), std::string::npos);
    EXPECT_NE(shown.out.find("password = '********'"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("server = 'pop.example.com/ssl:995'"), std::string::npos);
}

TEST(ConfigToolCommands, ImportWritesNothingWhileAGatewayHoldsTheWorkFolder) {
    TempWorkFolder work;
    ASSERT_TRUE(saveConfig(WorkFolder(work.path()), *dialogRecord()));
    const std::string original = readBytes(work.file("VLQRIN.CFG"));
    ASSERT_EQ(runTool(work.path(), {"export", "--output", work.file("config.toml")}).status, 0);
    writeBytes(work.file("config.toml"),
               readBytes(work.file("config.toml")) + "\n# edited by hand\n");

    WorkFolderLock gateway(work.folder());
    ASSERT_EQ(gateway.acquire("velquorind"), WorkFolderLock::Outcome::Taken);
    ToolResult refused = runTool(work.path(), {"import", work.file("config.toml")});
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(
        refused.err.find("velquorin-config: the work folder " + work.path() +
                         " is in use by velquorind (process " + std::to_string(::getpid()) + ")"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), original);
    EXPECT_FALSE(fileExists(work.file("VLQRIN.BAK")));
    // Reading is not writing: check, export and show go on beside the gateway.
    EXPECT_EQ(runTool(work.path(), {"check", work.file("config.toml")}).status, 0);
    EXPECT_EQ(runTool(work.path(), {"show"}).status, 0);

    gateway.release();
    ToolResult imported = runTool(work.path(), {"import", work.file("config.toml")});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(fileExists(work.file("VLQRIN.BAK")));
}

}  // namespace
