/*
 * Tests how Settings saves and reloads the gateway's settings. They are kept in mailboxes.json,
 * gateway.json and the configuration record file. A save writes each file under a .tmp name first
 * and then renames them into place in that order. A failing step therefore leaves every file not
 * yet renamed unchanged and no .tmp behind, and the save result lists the files written and those
 * not written. A load reports one Status per JSON file, gives a damaged part its defaults, and
 * reads the three files of an earlier layout until migrateOlderFiles replaces them. Checks that
 * every default is valid and that a CA file is usable are covered too.
 */
#include "engine/config/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "engine/config/ConfigFile.h"
#include "engine/config/SettingChecks.h"
#include "engine/config/SettingValues.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/SignInExamples.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Keeps only the nine permission bits, so the comparison with 0600 ignores the file-type bits.
    return info.st_mode & 0777;
}

// Settings with every setting of the gateway off its default, and a mailbox of each sign-in method,
// one with a user name in an older code page and one with a CA file of its own.
Settings everySetting() {
    Settings settings;
    settings.record().smtpServer.assign("mail.office.lan");
    settings.gateway.caFile = "/etc/ssl/office-ca.pem";
    // The alert fields in order are the postmaster, failures in a row, hours without success,
    // minutes to wait on RCV and the failed-mail flag. The migration test maps ALERTS.JSN onto the
    // same order.
    settings.gateway.alerts = {"it@office.example", 5, 12, 30, false};
    settings.mailboxes = signInExamples();
    MailboxSettings odd;
    odd.signIn.method = SignInMethod::OAuth2Google;
    odd.signIn.clientId = "id";
    odd.caFile = "/etc/ssl/provider.pem";
    // Mailboxes are keyed by server and mailbox name. This name contains a byte that is never
    // valid in UTF-8, and it must survive the files byte for byte.
    settings.mailboxes.set({"pop.example.com:995/ssl",
                            "m\xFC"
                            "ller"},
                           odd);
    return settings;
}

TEST(Settings, EverySettingReadsBackAsSavedInFilesOnlyItsOwnerMayRead) {
    TempWorkFolder work;
    const Settings written = everySetting();
    ::umask(022);
    const SettingsSave saved = written.save(work.folder());
    ASSERT_TRUE(saved.ok()) << saved.text();
    // written lists the full paths in the order the files were put in place.
    EXPECT_EQ(saved.written,
              (std::vector<std::string>{work.file("mailboxes.json"), work.file("gateway.json"),
                                        work.file("VLQRIN.CFG")}));
    for (const char* name : {"mailboxes.json", "gateway.json", "VLQRIN.CFG"}) {
        EXPECT_EQ(modeOf(work.file(name)), 0600u) << name;
        EXPECT_FALSE(fileExists(work.file(std::string(name) + ".tmp"))) << name;
    }

    Settings read;
    const SettingsLoad loaded = read.load(work.folder());
    ASSERT_TRUE(loaded.ok());
    // fromOlderFiles is false because the new files were found.
    EXPECT_FALSE(loaded.fromOlderFiles);
    EXPECT_EQ(read.record(), written.record());
    EXPECT_EQ(read.gateway, written.gateway);
    EXPECT_EQ(read.mailboxes, written.mailboxes);
    // A mailbox's own CA file, else the gateway's.
    EXPECT_EQ(caFileFor(read.gateway, read.mailboxes.find({"pop.example.com:995/ssl",
                                                           "m\xFC"
                                                           "ller"})),
              "/etc/ssl/provider.pem");
    // This mailbox has no CA file of its own, so caFileFor falls back to the gateway's.
    EXPECT_EQ(caFileFor(read.gateway, read.mailboxes.find({"pop.example.net", "alice"})),
              "/etc/ssl/office-ca.pem");
    // Only what differs from the defaults is kept; a group is kept whole.
    const std::string gateway = readBytes(work.file("gateway.json"));
    // The alerts group differs from the defaults, so all of its fields are written, the
    // failed_mail flag among them.
    EXPECT_NE(gateway.find("\"failed_mail\": false"), std::string::npos) << gateway;
    // A mailbox field left at its default, such as an empty scope, is not written at all.
    EXPECT_EQ(readBytes(work.file("mailboxes.json")).find("oauth_scope\": \"\""),
              std::string::npos);

    // The defaults: both files stay (they say the older files are gone) and read as the defaults.
    Settings defaults;
    ASSERT_TRUE(defaults.save(work.folder()).ok());
    // With every setting at its default, gateway.json holds only the format number and
    // mailboxes.json holds an empty list.
    EXPECT_EQ(readBytes(work.file("gateway.json")), "{\n  \"format\": 1\n}\n");
    EXPECT_EQ(readBytes(work.file("mailboxes.json")),
              "{\n  \"format\": 1,\n  \"mailboxes\": []\n}\n");
    ASSERT_TRUE(read.load(work.folder()).ok());
    // Loading them back gives exactly the defaults.
    EXPECT_EQ(read.gateway, GatewaySettings{});
    EXPECT_TRUE(read.mailboxes.empty());
}

TEST(Settings, EveryDefaultIsAValueItsOwnRulesAccept) {
    const GatewaySettings gateway;
    // fault returns an empty string for a value its rules accept and a description otherwise. The
    // key is printed if a default fails.
    for (const auto& row : kGatewaySettings)
        EXPECT_EQ(SettingValues::fault(row.info, row.access.get(gateway)), "") << row.info.key;
    const MailboxSettings mailbox;
    for (const auto& row : kMailboxSettings)
        EXPECT_EQ(SettingValues::fault(row.info, row.access.get(mailbox)), "") << row.info.key;
}

TEST(Settings, ADamagedSideFileIsAnErrorNamingItNeverTheDefaults) {
    // The entry is left open so that each case can add keys before its closing brace.
    const std::string entry = R"({"server": "s", "mailbox": "m", "signin": "oauth2-google")";
    const struct {
        const char* name;
        const char* file;
        std::string json;
        const char* reason;
    } cases[] = {
        {"cut off", "mailboxes.json", R"({"format": 1, "mailboxes": [)", "not valid JSON"},
        {"empty", "gateway.json", "", "not valid JSON"},
        {"another document", "mailboxes.json", "[1, 2]", "not a mailbox settings document"},
        {"newer format", "gateway.json", R"({"format": 2})", "format 2 is not one"},
        {"unknown method", "mailboxes.json",
         R"({"format": 1, "mailboxes": [{"server": "s", "mailbox": "m", "signin": "kerberos"}]})",
         "mailbox entry 1: \"signin\" must be one of: password, oauth2-microsoft"},
        {"wrong type", "mailboxes.json",
         R"({"format": 1, "mailboxes": [)" + entry + R"(, "oauth_tenant": 7}]})",
         "mailbox entry 1: \"oauth_tenant\" must be a text"},
        {"unknown key", "mailboxes.json",
         R"({"format": 1, "mailboxes": [)" + entry + R"(, "colour": "red"}]})",
         "unknown key \"colour\""},
        {"listed twice", "mailboxes.json",
         R"({"format": 1, "mailboxes": [)" + entry + "}, " + entry + "}]}",
         "mailbox entry 2: \"m\" on \"s\" is listed twice"},
        {"no key", "mailboxes.json", R"({"format": 1, "mailboxes": [{"signin": "oauth2-google"}]})",
         "the server or the mailbox that finds it is missing"},
        {"count out of range", "gateway.json",
         R"({"format": 1, "alerts": {"failures_in_a_row": 100001}})",
         "alerts: \"failures_in_a_row\" must be a whole number from 0 to 100000"},
        {"flag not a flag", "gateway.json", R"({"format": 1, "alerts": {"failed_mail": 1}})",
         "\"failed_mail\" must be true or false"},
        {"unknown group", "gateway.json", R"({"format": 1, "sms": {}})", "unknown key \"sms\""},
        {"key of another group", "gateway.json", R"({"format": 1, "alerts": {"ca_file": "/a"}})",
         "alerts: unknown key \"ca_file\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder work;
        // Each case starts from a complete save and replaces just one file, so only that file's
        // Status should report corruption.
        ASSERT_TRUE(everySetting().save(work.folder()).ok());
        writeBytes(work.file(c.file), c.json);
        // Loading into settings that already hold every value shows that load resets the damaged
        // part to its defaults rather than keeping what was there.
        Settings read = everySetting();
        const SettingsLoad loaded = read.load(work.folder());
        // SettingsLoad has one Status per JSON file, and the case's file name picks which one to
        // check.
        const Status& status =
            std::string(c.file) == "gateway.json" ? loaded.gateway : loaded.mailboxes;
        EXPECT_TRUE(status.isCorruption()) << status.toString();
        EXPECT_EQ(status.path(), work.file(c.file));
        // Only a part of the reason is matched, so the wording around it may change.
        EXPECT_NE(status.reason().find(c.reason), std::string::npos) << status.reason();
        // The part that could not be read has its defaults, never a half-read mix.
        if (std::string(c.file) == "gateway.json") {
            EXPECT_EQ(read.gateway, GatewaySettings{});
        } else {
            EXPECT_TRUE(read.mailboxes.empty());
        }
    }
}

// The three files an earlier version kept the settings in, as it wrote them.
void writeOlderFiles(const TempWorkFolder& work) {
    // In the older layout, sign-in data, CA files and alerts sat in separate files. A mailbox
    // could appear in more than one of them, and a server or mailbox name could be written as a
    // "bytes" object of hex digits.
    writeBytes(work.file("signin.json"), R"({
  "format": 1,
  "mailboxes": [
    {
      "server": "pop.gmail.com:995/ssl",
      "mailbox": "office@example.com",
      "signin": "oauth2-google",
      "oauth_client_id": "123-abc.apps.googleusercontent.com",
      "oauth_client_secret": "GOCSPX-secret"
    },
    {
      "server": { "bytes": "706f702e6578616d706c652e636f6d" },
      "mailbox": { "bytes": "6dfc6c6c6572" },
      "signin": "oauth2-custom",
      "oauth_client_id": "gateway",
      "oauth_token_url": "https://id.example.org/token",
      "oauth_device_url": "https://id.example.org/device",
      "oauth_scope": "pop"
    }
  ]
}
)");
    writeBytes(work.file("tls.json"), R"({
  "format": 1,
  "ca_file": "/etc/ssl/office-ca.pem",
  "mailboxes": [
    {
      "server": "pop.gmail.com:995/ssl",
      "mailbox": "office@example.com",
      "ca_file": "/etc/ssl/google.pem"
    },
    {
      "server": "pop.example.net",
      "mailbox": "alice",
      "ca_file": "/etc/ssl/net.pem"
    }
  ]
}
)");
    // ALERTS.JSN has no format field and holds a flat set of alert keys.
    writeBytes(work.file("ALERTS.JSN"), R"({
  "failed_mail": false,
  "failures_in_a_row": 7,
  "hours_without_success": 24,
  "postmaster": "it@office.example",
  "rcv_wait_minutes": 60
}
)");
}

TEST(Settings, TheFilesOfAnEarlierVersionAreReadThenReplacedOnce) {
    TempWorkFolder work;
    writeOlderFiles(work);
    const WorkFolder folder = work.folder();

    Settings read;
    SettingsLoad loaded = read.load(folder);
    // Both statuses are ok because the older files are read in place of the missing new ones.
    EXPECT_TRUE(loaded.gateway.ok() && loaded.mailboxes.ok());
    EXPECT_TRUE(loaded.fromOlderFiles);
    EXPECT_EQ(read.gateway.caFile, "/etc/ssl/office-ca.pem");
    EXPECT_EQ(read.gateway.alerts, (AlertSettings{"it@office.example", 7, 24, 60, false}));
    // This mailbox appears in both signin.json and tls.json, so its entry takes the sign-in method
    // and client secret from one file and the CA file from the other.
    const MailboxSettings gmail =
        read.mailboxes.find({"pop.gmail.com:995/ssl", "office@example.com"});
    EXPECT_EQ(gmail.signIn.method, SignInMethod::OAuth2Google);
    EXPECT_EQ(gmail.signIn.clientSecret, "GOCSPX-secret");
    EXPECT_EQ(gmail.caFile, "/etc/ssl/google.pem");
    EXPECT_EQ(read.mailboxes
                  .find({"pop.example.com",
                         "m\xFC"
                         "ller"})
                  .signIn.scope,
              "pop");
    // A mailbox listed only in tls.json still gets an entry that carries its CA file.
    EXPECT_EQ(read.mailboxes.find({"pop.example.net", "alice"}).caFile, "/etc/ssl/net.pem");
    // Three entries result: two from signin.json and one more from tls.json, with the shared
    // mailbox counted once.
    EXPECT_EQ(read.mailboxes.entries().size(), 3u);

    // Migration writes the new JSON files and deletes all three older ones.
    const SettingsSave moved = Settings::migrateOlderFiles(folder);
    ASSERT_TRUE(moved.ok()) << moved.text();
    for (const char* older : {"signin.json", "tls.json", "ALERTS.JSN"})
        EXPECT_FALSE(fileExists(work.file(older))) << older;
    EXPECT_FALSE(fileExists(work.file("VLQRIN.CFG")));  // the record is not the migration's
    Settings again;
    loaded = again.load(folder);
    EXPECT_FALSE(loaded.fromOlderFiles);
    EXPECT_EQ(again.gateway, read.gateway);
    EXPECT_EQ(again.mailboxes, read.mailboxes);

    // Once: with the new files in place, nothing is read or written again.
    const std::string before = readBytes(work.file("mailboxes.json"));
    // A second migration finds the new files in place and leaves mailboxes.json byte for byte
    // unchanged.
    EXPECT_TRUE(Settings::migrateOlderFiles(folder).ok());
    EXPECT_EQ(readBytes(work.file("mailboxes.json")), before);
}

TEST(Settings, ADamagedOlderFileIsNamedAndKeptUntilItIsRepaired) {
    TempWorkFolder work;
    writeOlderFiles(work);
    // A number where a path is expected makes tls.json unreadable. The error lands on the
    // gateway's Status, because the top-level CA file belongs to the gateway.
    writeBytes(work.file("tls.json"), R"({"format": 1, "ca_file": 5, "mailboxes": []})");
    Settings read;
    const SettingsLoad loaded = read.load(work.folder());
    EXPECT_TRUE(loaded.gateway.isCorruption());
    EXPECT_EQ(loaded.gateway.path(), work.file("tls.json"));
    EXPECT_NE(loaded.gateway.reason().find("\"ca_file\" must be a text"), std::string::npos)
        << loaded.gateway.reason();

    // Migration stops at the same file. signin.json stays and gateway.json is not created.
    const SettingsSave moved = Settings::migrateOlderFiles(work.folder());
    EXPECT_FALSE(moved.ok());
    EXPECT_EQ(moved.failure.path(), work.file("tls.json"));
    EXPECT_TRUE(fileExists(work.file("signin.json")));
    EXPECT_FALSE(fileExists(work.file("gateway.json")));
}

TEST(Settings, ASaveThatFailsSaysWhichFilesWereWrittenAndWhichNot) {
    using Step = FaultyFileSystem::Step;
    // Each case fails one step of the save with ENOSPC, chosen by a path part. The first two fail
    // while temporary files are being written. The others fail at successive renames, which run in
    // the order mailboxes.json, gateway.json, then the configuration record.
    const struct {
        const char* name;
        Step step;
        const char* pathPart;
        std::vector<std::string> written;
        std::vector<std::string> notWritten;
    } cases[] = {
        // Before any rename: nothing is replaced.
        {"a temporary file",
         Step::Write,
         "gateway.json",
         {},
         {"mailboxes.json", "gateway.json", "VLQRIN.CFG"}},
        {"the last temporary file",
         Step::Sync,
         "VLQRIN.CFG",
         {},
         {"mailboxes.json", "gateway.json", "VLQRIN.CFG"}},
        // While the files are put in place, in their order.
        {"the second rename",
         Step::Rename,
         "gateway.json",
         {"mailboxes.json"},
         {"gateway.json", "VLQRIN.CFG"}},
        {"the configuration's rename",
         Step::Rename,
         "VLQRIN.CFG.tmp",
         {"mailboxes.json", "gateway.json"},
         {"VLQRIN.CFG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder work;
        Settings before;
        // An earlier save with a different value leaves files whose bytes can be compared after
        // the failed save.
        before.record().smtpServer.assign("before");
        ASSERT_TRUE(before.save(work.folder()).ok());
        // Older files left over go only once the whole save is done.
        writeOlderFiles(work);
        const std::string gatewayBefore = readBytes(work.file("gateway.json"));
        const std::string configBefore = readBytes(work.file("VLQRIN.CFG"));

        auto files = std::make_shared<FaultyFileSystem>();
        files->fail(c.step, c.pathPart, ENOSPC);
        // Only this save goes through the failing double.
        const SettingsSave saved = everySetting().save(WorkFolder(work.path(), files));
        EXPECT_FALSE(saved.ok());
        EXPECT_EQ(saved.failure.reason(), "No space left on device");
        // Turns full paths into names relative to the work folder by cutting off the folder path
        // and its separator.
        auto names = [&](const std::vector<std::string>& paths) {
            std::vector<std::string> names;
            for (const std::string& path : paths)
                names.push_back(path.substr(work.path().size() + 1));
            return names;
        };
        EXPECT_EQ(names(saved.written), c.written);
        EXPECT_EQ(names(saved.notWritten), c.notWritten);
        // The save's text names the first file that was not written.
        EXPECT_NE(saved.text().find("not written: " + c.notWritten.front()), std::string::npos)
            << saved.text();
        // What was not written is as it was, and no temporary file is left behind.
        if (c.written.size() < 2) {
            EXPECT_EQ(readBytes(work.file("gateway.json")), gatewayBefore);
        }
        // The record file is renamed last, so no case here replaces it.
        EXPECT_EQ(readBytes(work.file("VLQRIN.CFG")), configBefore);
        for (const char* name : {"mailboxes.json.tmp", "gateway.json.tmp", "VLQRIN.CFG.tmp"})
            EXPECT_FALSE(fileExists(work.file(name))) << name;
        // The older files survive every failed save, as ALERTS.JSN shows here.
        EXPECT_TRUE(fileExists(work.file("ALERTS.JSN")));
    }
}

TEST(SettingChecks, OnlyAReadableFileWithAPemCertificateIsAUsableCaFile) {
    TempWorkFolder work;
    const std::string pem = work.file("ca.pem");
    // The check accepts this short block, so the usable case needs no full certificate.
    writeBytes(pem, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    const std::string der = work.file("ca.der");
    // Four binary bytes that contain no PEM marker.
    writeBytes(der, std::string("\x30\x82\x01\x0a", 4));
    const struct {
        std::string path;
        std::string fault;  // a part of it; empty: usable
    } cases[] = {
        {pem, ""},
        {"ca.pem", "must be an absolute path"},
        {work.file("missing.pem"),
         "cannot read " + work.file("missing.pem") + ": No such file or directory"},
        {der, "holds no PEM certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // caFileFault returns an empty string for a usable file. Otherwise it returns a
        // description, which includes the path and the system's error text when the file cannot be
        // read.
        const std::string fault = SettingChecks::caFileFault(c.path);
        if (c.fault.empty()) {
            EXPECT_EQ(fault, "");
        } else {
            // Faults are matched by substring, so each case lists only the part that matters.
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
    }
}

}  // namespace
