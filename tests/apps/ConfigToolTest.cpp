/*
 * Runs velquorin-config's export, import, check and show commands through runTool in a fresh
 * temporary work folder seeded by saveSettings, then checks what each one left behind: VLQRIN.CFG,
 * its backup VLQRIN.BAK, the gateway.json and mailboxes.json side files, the exit status and the
 * error text. The round-trip tests compare VLQRIN.CFG byte for byte with the bytes saved before
 * export and import. The error tests write hand-made TOML and expect a "file:line: field" message,
 * "nothing written" and an unchanged VLQRIN.CFG. Status 1 marks a fault in the document or the
 * side files, 2 a missing or damaged configuration or an unknown command, and 3 a work folder held
 * by a lock.
 */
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
#include "engine/config/Settings.h"
#include "engine/files/WorkFolderLock.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/SignInExamples.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/apps/ConfigToolRun.h"

namespace {

// A configuration as the dialog saves it: three mailboxes, two distribution entries.
std::unique_ptr<ConfigRecord> dialogRecord() {
    // Builds the rows the way the dialog holds them; toRecord at the end turns them into the
    // ConfigRecord that saveSettings writes.
    ConfigDialogRows rows;
    rows.connection = ConnectionType::Lan;
    // fromHms takes hours, minutes, seconds: a 15-minute check interval, and below it a retry
    // interval with a nonzero seconds part.
    rows.checkInterval = ConfigTime::fromHms(0, 15, 0);
    rows.retryInterval = ConfigTime::fromHms(0, 5, 30);
    rows.smtpServer = "mail.office.lan:2525";
    rows.dialupUser = "dialer";
    // Holds both a single and a double quote, so the round trip only passes if export writes a
    // TOML string that reads back to exactly these bytes.
    rows.dialupPassword = "dial'\"pw";
    rows.dialupEntry = "provider";
    using M = MailboxField;
    using D = DistributionField;
    // The passwords carry a backslash, a tab, a quote, a hash, an equals sign and a space. bob is
    // disabled and has no password. carol's password contains "r=o l", which the round-trip test
    // searches for to see whether passwords were exported.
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
    // The second entry's friendly name holds double quotes, and only the first entry has an
    // alternate recipient.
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
    // Starts from the dialog record, so the changes below are the only differences from it.
    auto record = dialogRecord();
    // The byte after "M" is not valid UTF-8 followed by "L", so export must carry it in some form
    // that import turns back into the same byte.
    record->distribution[1].friendlyName.assign("M\xDCLLER");
    // The flag is set on entry 0, which has no friendly name.
    record->distribution[0].checkFriendlyName = 1;
    record->dialupDomain.assign("OFFICE");
    // The value's whole part is nonzero, unlike the values fromHms gives above.
    record->checkInterval = ConfigTime{45123.75, ConfigTime::kValid};
    // A time marked kNull rather than kValid, whose number must also come back unchanged.
    record->retryInterval = ConfigTime{0.0, ConfigTime::kNull};
    // Clearing slot 1 leaves slots 0, 2 and 5 in use, with empty slots between them.
    record->mailboxes[1] = MailboxEntry{};
    record->mailboxes[5].server.assign("late.example.com");
    record->mailboxes[5].recipient.assign("LATE@OFFICE.LAN");
    // Set as a raw number, not through ConnectionType.
    record->connectionType = 1;
    return record;
}

// Each record is saved, exported to TOML, imported back, and VLQRIN.CFG must match what
// saveSettings first wrote.
TEST(ConfigToolRoundTrip, ExportThenImportGivesTheSameFileByteForByte) {
    // Case holds a unique_ptr, so the vector is move-only; each push_back moves a braced temporary
    // in.
    struct Case {
        const char* name;
        std::unique_ptr<ConfigRecord> record;
    };
    std::vector<Case> cases;
    cases.push_back({"defaults", std::make_unique<ConfigRecord>(ConfigRecord::defaults())});
    cases.push_back({"dialog", dialogRecord()});
    cases.push_back({"unusual", unusualRecord()});
    // Fills every slot of both lists, so the document reaches the full slot count, with long text
    // fields.
    auto full = std::make_unique<ConfigRecord>(ConfigRecord::defaults());
    for (std::size_t i = 0; i < ConfigRecord::kSlots; ++i) {
        const std::string n = std::to_string(i);
        const std::string server = "pop" + n + ".example.com";
        const std::string password = "pw" + n;
        const std::string received = "A" + n + "@EXAMPLE.COM";
        // The recipient is 128 bytes, exactly the "at most 128" bound the error test reports for
        // addresses; the mailbox name is one byte shorter.
        const std::string user(127, 'm');
        const std::string recipient(128, 'R');
        full->mailboxes[i].server.assign(server);
        full->mailboxes[i].mailbox.assign(user);
        full->mailboxes[i].password.assign(password);
        full->mailboxes[i].recipient.assign(recipient);
        full->distribution[i].receivedEmail.assign(received);
        full->distribution[i].recipient.assign("B@OFFICE");
    }
    // The name "128 of each" is matched below in the password-leak check.
    cases.push_back({"128 of each", std::move(full)});

    for (const Case& c : cases) {
        // Every case runs twice: once without and once with --with-passwords.
        for (bool withPasswords : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withPasswords ? " with passwords" : ""));
            // A fresh folder each time, so no VLQRIN.BAK from an earlier iteration can satisfy the
            // backup check.
            TempWorkFolder work;
            ASSERT_TRUE(saveSettings(WorkFolder(work.path()), *c.record));
            // Read straight after saving; this is what import must reproduce.
            const std::string original = readBytes(work.file("VLQRIN.CFG"));

            std::vector<std::string> args = {"export", "--output", work.file("config.toml")};
            if (withPasswords) args.push_back("--with-passwords");
            ToolResult exported = runTool(work.path(), args);
            ASSERT_EQ(exported.status, 0) << exported.err;
            // Without passwords the file must not leak one.
            std::string toml = readBytes(work.file("config.toml"));
            // Only the "dialog" and "unusual" records contain carol's password, and only with
            // --with-passwords should "r=o l" appear. For example, "defaults" with passwords
            // expects false, and "dialog" without passwords also expects false.
            EXPECT_EQ(toml.find("r=o l") != std::string::npos,
                      withPasswords && std::string(c.name) != "defaults" &&
                          std::string(c.name) != "128 of each");
            // Masking with perms::all keeps only the permission bits; the exported file must be
            // exactly owner read and write, since it can hold passwords.
            EXPECT_EQ(std::filesystem::status(work.file("config.toml")).permissions() &
                          std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

            // Import gets no password flag; where the document has no password, it keeps the one
            // already in VLQRIN.CFG, so the no-password run still reproduces the original bytes.
            ToolResult imported = runTool(work.path(), {"import", work.file("config.toml")});
            ASSERT_EQ(imported.status, 0) << imported.err << "\n" << toml;
            EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), original) << toml;
            // Import keeps the file it replaces as VLQRIN.BAK; here that file and the new one both
            // equal the original.
            EXPECT_EQ(readBytes(work.file("VLQRIN.BAK")), original);
        }
    }
}

// The CA files live beside VLQRIN.CFG: export writes them where they apply, import writes them
// back, and VLQRIN.CFG keeps its bytes; two slots of one mailbox must agree on its CA file.
TEST(ConfigToolTrust, CaFilesSurviveExportAndImportBesideAnUnchangedConfiguration) {
    // The connection's CA file and a mailbox's CA file are kept outside VLQRIN.CFG, so saving them
    // must leave that file's bytes as they were.
    TempWorkFolder work;
    // The first save has no side settings; its VLQRIN.CFG bytes are the reference for the check
    // after import.
    ASSERT_TRUE(saveSettings(work.folder(), *dialogRecord()));
    const std::string config = readBytes(work.file("VLQRIN.CFG"));
    // Minimal PEM armour, enough for the tool's PEM check, which the error test shows rejects
    // files without a certificate.
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    writeBytes(work.file("office-ca.pem"), pem);
    writeBytes(work.file("provider-ca.pem"), pem);
    GatewaySettings gateway;
    gateway.caFile = work.file("office-ca.pem");
    MailboxSettings own;
    own.caFile = work.file("provider-ca.pem");
    MailboxSettingsList mailboxes;
    // Mailbox settings are keyed by the pair of server text and mailbox name, as they appear in
    // the record.
    mailboxes.set({"pop.example.com/ssl:995", "alice"}, own);
    ASSERT_TRUE(saveSettings(work.folder(), *dialogRecord(), mailboxes, gateway));

    ASSERT_EQ(runTool(work.path(), {"export", "--output", work.file("config.toml")}).status, 0);
    const std::string toml = readBytes(work.file("config.toml"));
    // If either find fails it returns npos, and the ordering checks below then fail too. So both
    // the presence and the position of each ca_file line are tested.
    const std::size_t connection = toml.find("ca_file = '" + work.file("office-ca.pem") + "'");
    const std::size_t alice = toml.find("ca_file = '" + work.file("provider-ca.pem") + "'");
    EXPECT_LT(connection, toml.find("[[mailboxes]]")) << toml;
    EXPECT_LT(toml.find("mailbox = 'alice'"), alice) << toml;
    EXPECT_LT(alice, toml.find("mailbox = 'bob'")) << toml;

    // With the side files gone, import can only recreate them from the document.
    std::filesystem::remove(work.file("gateway.json"));
    std::filesystem::remove(work.file("mailboxes.json"));
    ToolResult imported = runTool(work.path(), {"import", work.file("config.toml")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Import reports both side files it wrote, in this order.
    EXPECT_NE(imported.out.find("written to " + work.file("gateway.json") + " and " +
                                work.file("mailboxes.json")),
              std::string::npos);
    EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), config);
    Settings read;
    ASSERT_TRUE(read.load(work.folder()).ok());
    // The settings read back must equal the ones saved, field for field.
    EXPECT_EQ(read.gateway, gateway);
    EXPECT_EQ(read.mailboxes, mailboxes);

    // Appends a second entry for alice's server and mailbox that points at the other CA file;
    // check must refuse it with status 1 because one mailbox has one value of each setting.
    const std::string twice =
        toml + "\n[[mailboxes]]\nserver = 'pop.example.com/ssl:995'\n" +
        "mailbox = 'alice'\nrecipient = 'A@X'\ndelete_after_download = " + "true\nca_file = '" +
        work.file("office-ca.pem") + "'\n";
    writeBytes(work.file("twice.toml"), twice);
    ToolResult refused = runTool(work.path(), {"check", work.file("twice.toml")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("but another `ca_file`"), std::string::npos) << refused.err;
}

// The document lists carol first and alice second, without passwords, and drops bob. Passwords are
// matched by server and mailbox, not by slot.
TEST(ConfigToolPasswords, ImportWithoutPasswordsKeepsThoseOfTheSameMailboxWhereverItMoved) {
    TempWorkFolder work;
    ASSERT_TRUE(saveSettings(WorkFolder(work.path()), *dialogRecord()));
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
    // moved.toml has no dialup_password either; the dial-up password must also survive.
    ToolResult result = runTool(work.path(), {"import", work.file("moved.toml")});
    ASSERT_EQ(result.status, 0) << result.err;
    // loadConfig reads VLQRIN.CFG back into a record so single fields can be checked.
    ConfigRecord record;
    ASSERT_TRUE(loadConfig(WorkFolder(work.path()), record));
    // carol now sits in slot 0 and still has her password.
    EXPECT_EQ(record.mailboxes[0].password.view(), "c\"a#r=o l");
    EXPECT_EQ(record.mailboxes[1].password.view(), "alice\\pw\t");
    EXPECT_EQ(record.dialupPassword.view(), "dial'\"pw");
    // bob is not in the document, so only two slots are in use after import.
    EXPECT_TRUE(record.mailboxes[2].server.empty());
}

// dave is not in the current configuration, so there is no password to keep; import must stop
// rather than write an empty one.
TEST(ConfigToolPasswords, ANewMailboxWithoutPasswordIsAnErrorNotAnEmptyPassword) {
    TempWorkFolder work;
    ASSERT_TRUE(saveSettings(WorkFolder(work.path()), *dialogRecord()));
    const std::string before = readBytes(work.file("VLQRIN.CFG"));
    writeBytes(work.file("new.toml"),
               "[[mailboxes]]\nserver = \"pop.other.com\"\n"
               "mailbox = \"dave\"\nrecipient = \"DAVE@OFFICE\"\n"
               "delete_after_download = false\n");
    ToolResult result = runTool(work.path(), {"import", work.file("new.toml")});
    EXPECT_EQ(result.status, 1);
    // The error is searched for, not compared. new.toml also has no [connection] table, so other
    // faults may be reported beside it. The line is 1, the entry's header.
    EXPECT_NE(result.err.find("new.toml:1: mailboxes[0]: `password` is missing"), std::string::npos)
        << result.err;
    // Nothing was written: the configuration keeps the dialog record's bytes.
    EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), before);
}

// Each bad document must be refused by both check and import, naming the file, line and field,
// with VLQRIN.CFG unchanged and no backup made.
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
    // Faults in a value point to that value's line, and a missing key points to its table's header
    // line. When the connection table itself is missing, no line number is given, only ":
    // connection". In "address too long", 129 letters plus "@X" give the 131 bytes in the message.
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
        // A CA file is checked where it is typed, not at the first TLS connection.
        {"CA file that does not exist", "[connection]\nca_file = \"/nonexistent/ca.pem\"\n",
         ":2: connection.ca_file: cannot read /nonexistent/ca.pem: No such file or directory"},
        {"CA file without a PEM certificate", "[connection]\nca_file = \"/proc/version\"\n",
         ":2: connection.ca_file: /proc/version holds no PEM certificate"},
        {"relative CA file",
         "[[mailboxes]]\nserver = \"p/ssl\"\nmailbox = \"u\"\npassword = \"\"\n"
         "recipient = \"R@X\"\ndelete_after_download = false\nca_file = \"ca.pem\"\n",
         ":7: mailboxes[0].ca_file: must be an absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder work;
        ASSERT_TRUE(saveSettings(WorkFolder(work.path()), *dialogRecord()));
        const std::string before = readBytes(work.file("VLQRIN.CFG"));
        const std::string file = work.file("bad.toml");
        writeBytes(file, c.toml);

        // check and import must agree on every fault, and each must say that nothing was written.
        for (const char* command : {"check", "import"}) {
            ToolResult result = runTool(work.path(), {command, file});
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find(file + c.expected), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("nothing written"), std::string::npos);
        }
        // The unchanged VLQRIN.CFG and the missing VLQRIN.BAK together show import stopped before
        // touching the folder.
        EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), before);
        EXPECT_FALSE(std::filesystem::exists(work.file("VLQRIN.BAK")));
    }
}

TEST(ConfigToolCommands, ShowMasksPasswordsAndNoOrADamagedConfigurationExitsWithTwo) {
    TempWorkFolder work;
    // The folder is empty, so show finds no VLQRIN.CFG and exits with 2.
    ToolResult missing = runTool(work.path(), {"show"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no configuration"), std::string::npos);
    EXPECT_EQ(runTool(work.path(), {"export"}).status, 2);
    EXPECT_EQ(runTool(work.path(), {"frobnicate"}).status, 2);

    // A 7-byte file is too short to be a whole configuration; the message gives its size.
    writeBytes(work.file("VLQRIN.CFG"), "cut off");
    ToolResult damaged = runTool(work.path(), {"show"});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_NE(damaged.err.find("damaged configuration: " + work.file("VLQRIN.CFG") +
                               ": not a whole configuration: the file has 7 bytes"),
              std::string::npos)
        << damaged.err;

    ASSERT_TRUE(saveSettings(WorkFolder(work.path()), *dialogRecord()));
    ToolResult shown = runTool(work.path(), {"show"});
    ASSERT_EQ(shown.status, 0);
    // The search is for alice's password with its backslash doubled, as a TOML basic string would
    // write it; show must not print it in that form.
    EXPECT_EQ(shown.out.find("alice\\\\pw"), std::string::npos);
    // Secrets are shown as asterisks inside a literal string.
    EXPECT_NE(shown.out.find("password = '********'"), std::string::npos) << shown.out;
    // Other fields are printed in full, as single-quoted literal strings.
    EXPECT_NE(shown.out.find("server = 'pop.example.com/ssl:995'"), std::string::npos);
}

TEST(ConfigToolCommands, ImportWritesNothingWhileAGatewayHoldsTheWorkFolder) {
    TempWorkFolder work;
    ASSERT_TRUE(saveSettings(WorkFolder(work.path()), *dialogRecord()));
    const std::string original = readBytes(work.file("VLQRIN.CFG"));
    ASSERT_EQ(runTool(work.path(), {"export", "--output", work.file("config.toml")}).status, 0);
    // The appended TOML comment changes the document's bytes but not its settings.
    writeBytes(work.file("config.toml"),
               readBytes(work.file("config.toml")) + "\n# edited by hand\n");

    // The lock is taken in this test's own process, so the refusal names getpid() as the holder.
    WorkFolderLock gateway(work.folder());
    ASSERT_EQ(gateway.acquire("velquorind"), WorkFolderLock::Outcome::Taken);
    ToolResult refused = runTool(work.path(), {"import", work.file("config.toml")});
    // Status 3 is set apart from document faults (1) and configuration faults (2).
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(
        refused.err.find("velquorin-config: the work folder " + work.path() +
                         " is in use by velquorind (process " + std::to_string(::getpid()) + ")"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), original);
    // Neither a new VLQRIN.CFG nor a backup was written while the lock was held.
    EXPECT_FALSE(fileExists(work.file("VLQRIN.BAK")));
    // Reading is not writing: check, export and show go on beside the gateway.
    EXPECT_EQ(runTool(work.path(), {"check", work.file("config.toml")}).status, 0);
    EXPECT_EQ(runTool(work.path(), {"show"}).status, 0);

    // Once the lock is released, the same document imports, and the backup now exists.
    gateway.release();
    ToolResult imported = runTool(work.path(), {"import", work.file("config.toml")});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(fileExists(work.file("VLQRIN.BAK")));
}

// Runs once with and once without --with-passwords. OAuth2 client secrets must follow the same
// rule as passwords, and every sign-in method must come back unchanged.
TEST(ConfigToolSignIn, EachMethodSurvivesExportAndImportAndSecretsFollowThePasswordRule) {
    for (bool withPasswords : {false, true}) {
        SCOPED_TRACE(withPasswords ? "with passwords" : "without passwords");
        TempWorkFolder work;
        // The sign-in settings go to mailboxes.json; VLQRIN.CFG holds only the record.
        ASSERT_TRUE(saveSettings(work.folder(), *signInExampleRecord(), signInExamples()));
        const std::string config = readBytes(work.file("VLQRIN.CFG"));

        std::vector<std::string> args = {"export", "--output", work.file("config.toml")};
        if (withPasswords) args.push_back("--with-passwords");
        ASSERT_EQ(runTool(work.path(), args).status, 0);
        const std::string toml = readBytes(work.file("config.toml"));
        for (const char* line :
             {"signin = 'oauth2-microsoft'", "signin = 'oauth2-google'", "signin = 'oauth2-custom'",
              "signin = 'oauth2-microsoft-app-only'", "oauth_tenant = 'contoso.onmicrosoft.com'",
              "oauth_scope = 'pop offline_access'"})
            EXPECT_NE(toml.find(line), std::string::npos) << line << "\n" << toml;
        // The client secret appears in the document only when passwords are exported.
        EXPECT_EQ(toml.find("app~secret") != std::string::npos, withPasswords) << toml;

        // Without the file, secrets left out of the document have nothing to be kept from.
        if (withPasswords) std::filesystem::remove(work.file("mailboxes.json"));
        // Without passwords, mailboxes.json is still there, so the left-out secrets are kept from
        // it; with passwords, the document alone must rebuild the file.
        ToolResult imported = runTool(work.path(), {"import", work.file("config.toml")});
        ASSERT_EQ(imported.status, 0) << imported.err << "\n" << toml;
        // Import reports that it wrote mailboxes.json.
        EXPECT_NE(imported.out.find(work.file("mailboxes.json")), std::string::npos);
        MailboxSettingsList read;
        ASSERT_TRUE(Settings::loadMailboxes(work.folder(), read));
        EXPECT_EQ(read, signInExamples());
        // Sign-in settings never reach VLQRIN.CFG: its bytes are those from the first save.
        EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), config);
    }

    TempWorkFolder work;
    ASSERT_TRUE(saveSettings(work.folder(), *signInExampleRecord(), signInExamples()));
    ToolResult shown = runTool(work.path(), {"show"});
    ASSERT_EQ(shown.status, 0);
    // The searched text must not appear in show's output, while the client secret key is still
    // listed with asterisks.
    EXPECT_EQ(shown.out.find("GOCSPX"), std::string::npos);
    EXPECT_NE(shown.out.find("oauth_client_secret = '********'"), std::string::npos) << shown.out;
}

TEST(ConfigToolSignIn, ChangingOnlyTheSignInLeavesVlqrinCfgByteForByte) {
    TempWorkFolder work;
    // Saved without any sign-in list, so every mailbox starts with password sign-in.
    ASSERT_TRUE(saveSettings(work.folder(), *signInExampleRecord()));
    const std::string config = readBytes(work.file("VLQRIN.CFG"));
    ASSERT_EQ(runTool(work.path(), {"export", "--output", work.file("plain.toml")}).status, 0);
    std::string toml = readBytes(work.file("plain.toml"));
    // The Microsoft mailbox (slot 1) signs in with OAuth2 from now on, and has no password.
    const std::string slot1 = "mailbox = 'office@contoso.com'\n";
    const std::size_t at = toml.find(slot1);
    ASSERT_NE(at, std::string::npos) << toml;
    // The keys are inserted right after the mailbox line, written as double-quoted basic strings,
    // while export writes single-quoted ones; import accepts both.
    toml.insert(at + slot1.size(),
                "signin = \"oauth2-microsoft\"\noauth_client_id = \"c1\"\n"
                "oauth_tenant = \"organizations\"\n");
    // The search starts at the mailbox line, so the first password line after it belongs to this
    // entry.
    const std::size_t password = toml.find("password = ''\n", at);
    ASSERT_NE(password, std::string::npos);
    // With no password line, import keeps the stored empty password, which is why VLQRIN.CFG's
    // bytes stay the same.
    toml.erase(password, std::string("password = ''\n").size());
    writeBytes(work.file("oauth.toml"), toml);

    ToolResult imported = runTool(work.path(), {"import", work.file("oauth.toml")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), config);
    MailboxSettingsList read;
    ASSERT_TRUE(Settings::loadMailboxes(work.folder(), read));
    SignInSettings settings =
        read.find({"outlook.office365.com:995/ssl", "office@contoso.com"}).signIn;
    EXPECT_EQ(settings.method, SignInMethod::OAuth2Microsoft);
    EXPECT_EQ(settings.tenant, "organizations");
    // Only this mailbox differs from plain password sign-in, so it is the only entry written.
    EXPECT_EQ(read.entries().size(), 1u);
}

TEST(ConfigToolSignIn, CheckNamesEachFaultOfTheSignInSettings) {
    const std::string mailbox =
        "[[mailboxes]]\nserver = \"outlook.office365.com:995/ssl\"\n"
        "mailbox = \"office@contoso.com\"\nrecipient = \"R@X\"\ndelete_after_download = true\n";
    struct Case {
        const char* name;
        std::string lines;     // after the mailbox's five lines
        std::string expected;  // the start of the error line after the file name
    };
    const std::vector<Case> cases = {
        {"unknown method", "signin = \"oauth2-yahoo\"\n",
         ":6: mailboxes[0].signin: \"oauth2-yahoo\" is not one of: password, oauth2-microsoft, "
         "oauth2-google, oauth2-custom, oauth2-microsoft-app-only"},
        {"no client id", "signin = \"oauth2-microsoft\"\n",
         ":1: mailboxes[0]: `oauth_client_id` is missing: an OAuth2 sign-in needs the client id"},
        {"custom without token endpoint",
         "signin = \"oauth2-custom\"\noauth_client_id = \"c\"\n"
         "oauth_authorize_url = \"https://id.example/a\"\noauth_scope = \"pop\"\n",
         ":1: mailboxes[0]: `oauth_token_url` is missing: a custom OAuth2 sign-in needs"},
        {"custom without scope",
         "signin = \"oauth2-custom\"\noauth_client_id = \"c\"\n"
         "oauth_device_url = \"https://id.example/d\"\noauth_token_url = "
         "\"https://id.example/t\"\n",
         ":1: mailboxes[0]: `oauth_scope` is missing: a custom OAuth2 sign-in needs the scope"},
        {"custom without a way to sign in",
         "signin = \"oauth2-custom\"\noauth_client_id = \"c\"\n"
         "oauth_token_url = \"https://id.example/t\"\noauth_scope = \"pop\"\n",
         ":1: mailboxes[0]: `oauth_authorize_url` is missing: a custom OAuth2 sign-in needs the "
         "authorize endpoint (browser sign-in) or the device code endpoint"},
        {"tenant that is none",
         "signin = \"oauth2-microsoft\"\noauth_client_id = \"c\"\noauth_tenant = \"contoso_x\"\n",
         ":8: mailboxes[0].oauth_tenant: \"contoso_x\" is not a tenant: use common, organizations, "
         "consumers, the tenant's id (a GUID) or its domain"},
        {"tenant for Google",
         "signin = \"oauth2-google\"\noauth_client_id = \"c\"\noauth_tenant = \"common\"\n",
         ":8: mailboxes[0].oauth_tenant: only a Microsoft sign-in has a tenant"},
        {"plain http to another host",
         "signin = \"oauth2-microsoft\"\noauth_client_id = \"c\"\n"
         "oauth_token_url = \"http://login.example.com/token\"\n",
         ":8: mailboxes[0].oauth_token_url: \"http://login.example.com/token\" must be an https:// "
         "URL (http:// is only for 127.0.0.1 or localhost)"},
        {"not a URL",
         "signin = \"oauth2-microsoft\"\noauth_client_id = \"c\"\n"
         "oauth_authorize_url = \"login.example.com\"\n",
         ":8: mailboxes[0].oauth_authorize_url: \"login.example.com\" must be an https:// URL"},
        {"app-only without secret",
         "signin = \"oauth2-microsoft-app-only\"\noauth_client_id = \"c\"\n"
         "oauth_tenant = \"contoso.onmicrosoft.com\"\n",
         ":1: mailboxes[0]: `oauth_client_secret` is missing: a Microsoft app-only sign-in proves "
         "the application with its client secret"},
        {"app-only for any tenant",
         "signin = \"oauth2-microsoft-app-only\"\noauth_client_id = \"c\"\n"
         "oauth_client_secret = \"s\"\noauth_tenant = \"common\"\n",
         ":9: mailboxes[0].oauth_tenant: a Microsoft app-only sign-in needs the office's own "
         "tenant (its id or its domain), not \"common\""},
        {"Google by device code",
         "signin = \"oauth2-google\"\noauth_client_id = \"c\"\n"
         "oauth_device_url = \"https://oauth2.googleapis.com/device/code\"\n",
         ":8: mailboxes[0].oauth_device_url: Google refuses the mail scope in the device code "
         "sign-in"},
        {"client id with a line break",
         "signin = \"oauth2-google\"\noauth_client_id = \"c\\r\\nx\"\n",
         ":7: mailboxes[0].oauth_client_id: must not contain control characters"},
        {"client id in another code page",
         "signin = \"oauth2-google\"\noauth_client_id = { bytes = \"ff\" }\n",
         ":7: mailboxes[0].oauth_client_id: must be UTF-8 text"},
        {"OAuth2 field of a password mailbox", "password = \"pw\"\noauth_client_id = \"c\"\n",
         ":7: mailboxes[0].oauth_client_id: only an OAuth2 sign-in uses it (this mailbox signs in "
         "with its password)"},
        {"one mailbox, two sign-ins",
         "signin = \"oauth2-microsoft\"\noauth_client_id = \"c\"\n" + mailbox +
             "signin = \"oauth2-microsoft\"\noauth_client_id = \"d\"\n",
         ":8: mailboxes[1]: names the same mailbox on the same server as mailboxes[0] but "
         "another `oauth_client_id`; a mailbox has one value of each setting"},
    };
    // Appended after each case, so the connection table is never what check objects to.
    const std::string connection = "[connection]\ntype = \"lan\"\nsmtp_server = \"mail\"\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder work;
        const std::string file = work.file("bad.toml");
        writeBytes(file, mailbox + c.lines + connection);
        ToolResult result = runTool(work.path(), {"check", file});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(file + c.expected), std::string::npos) << result.err;
    }

    // Signing in with a token needs no password.
    TempWorkFolder work;
    // An OAuth2 mailbox with a client id and no password passes check.
    writeBytes(work.file("good.toml"),
               mailbox + "signin = \"oauth2-microsoft\"\noauth_client_id = \"c\"\n" + connection);
    ToolResult good = runTool(work.path(), {"check", work.file("good.toml")});
    EXPECT_EQ(good.status, 0) << good.err;
}

TEST(ConfigToolSignIn, DamagedMailboxSettingsStopImportAndExportNamingTheFile) {
    TempWorkFolder work;
    ASSERT_TRUE(saveSettings(work.folder(), *signInExampleRecord()));
    // Exported while mailboxes.json is still valid, so config.toml can be imported later.
    ASSERT_EQ(runTool(work.path(), {"export", "--output", work.file("config.toml")}).status, 0);
    const std::string config = readBytes(work.file("VLQRIN.CFG"));
    // Truncated JSON, which the tool must report instead of treating it as empty.
    writeBytes(work.file("mailboxes.json"), "{\"format\": 1, \"mailb");

    // Export fails with status 2 and names the damaged file.
    ToolResult exported = runTool(work.path(), {"export"});
    EXPECT_EQ(exported.status, 2);
    EXPECT_NE(exported.err.find(work.file("mailboxes.json") +
                                ": damaged mailbox settings: not valid JSON"),
              std::string::npos)
        << exported.err;
    // Import fails with status 1 and writes neither file.
    ToolResult imported = runTool(work.path(), {"import", work.file("config.toml")});
    EXPECT_EQ(imported.status, 1);
    EXPECT_NE(imported.err.find("damaged mailbox settings"), std::string::npos);
    EXPECT_NE(imported.err.find("nothing written"), std::string::npos);
    EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), config);
    // The damaged file itself is left exactly as it was.
    EXPECT_EQ(readBytes(work.file("mailboxes.json")), "{\"format\": 1, \"mailb");
}

}  // namespace
