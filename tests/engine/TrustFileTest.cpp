/*
 * Tests the TLS settings file tls.json and the CA file check. A default CA file plus per-mailbox
 * overrides must save with mode 0600, read back equal, and fall back on the default where a
 * mailbox has no override; settings with nothing set remove the file. A damaged file must give a
 * corruption status naming it and leave the settings empty. caFileFault must return empty text for
 * an empty path or a readable absolute PEM file, and a text naming the fault for a relative path,
 * a missing file or a file holding no PEM certificate.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/config/CaFileCheck.h"
#include "engine/config/TrustFile.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

TEST(TrustFile, SettingsReadBackAsWrittenAndAMailboxFallsBackOnTheDefault) {
    TempWorkFolder work;
    TrustSettings written;
    written.defaultCaFile = "/etc/ssl/office-ca.pem";
    written.setOwnCaFile("pop.example.com:995/ssl", "m\xFCller", "/etc/ssl/provider.pem");
    written.setOwnCaFile("pop.example.net", "alice", "/etc/ssl/net.pem");
    // Setting an empty path removes alice's override, so below she falls back on the default.
    written.setOwnCaFile("pop.example.net", "alice", "");  // removed again

    ::umask(022);
    ASSERT_TRUE(saveTrust(work.folder(), written));
    struct stat info {};
    ASSERT_EQ(::stat(work.file("tls.json").c_str(), &info), 0);
    // The umask allows 0644, so getting 0600 shows that the save restricts the mode itself.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    TrustSettings read;
    ASSERT_TRUE(loadTrust(work.folder(), read));
    EXPECT_EQ(read, written);
    EXPECT_EQ(read.caFileFor("pop.example.com:995/ssl", "m\xFCller"), "/etc/ssl/provider.pem");
    EXPECT_EQ(read.caFileFor("pop.example.net", "alice"), "/etc/ssl/office-ca.pem");

    // Nothing set: no file, which reads as no CA file anywhere.
    ASSERT_TRUE(saveTrust(work.folder(), TrustSettings{}));
    EXPECT_FALSE(fileExists(work.file("tls.json")));
    ASSERT_TRUE(loadTrust(work.folder(), read));
    EXPECT_TRUE(read.empty());
}

TEST(TrustFile, ADamagedFileIsAnErrorNamingItNeverNoCaFile) {
    const struct {
        const char* name;
        std::string json;
        const char* reason;
    } cases[] = {
        {"cut off", R"({"format": 1, "mailboxes": [)", "not valid JSON"},
        {"another document", R"({"format": 1})", "not a TLS settings document"},
        {"default not a text", R"({"format": 1, "ca_file": 5, "mailboxes": []})",
         "\"ca_file\" must be a string"},
        {"entry without its file",
         R"({"format": 1, "mailboxes": [{"server": "s", "mailbox": "m"}]})",
         "mailbox entry 1: it needs the server, the mailbox and the CA file"},
        {"listed twice",
         R"({"format": 1, "mailboxes": [{"server": "s", "mailbox": "m", "ca_file": "/a"},
            {"server": "s", "mailbox": "m", "ca_file": "/b"}]})",
         "mailbox entry 2: \"m\" on \"s\" is listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder work;
        std::ofstream(work.file("tls.json")) << c.json;
        TrustSettings read;
        // A leftover default shows that a failed load clears the settings instead of keeping old
        // values.
        read.defaultCaFile = "/left/over.pem";
        const Status status = loadTrust(work.folder(), read);
        EXPECT_TRUE(status.isCorruption()) << status.toString();
        EXPECT_EQ(status.path(), work.file("tls.json"));
        EXPECT_NE(status.reason().find(c.reason), std::string::npos) << status.reason();
        EXPECT_TRUE(read.empty());
    }
}

TEST(CaFileCheck, OnlyAReadableFileWithAPemCertificateIsUsable) {
    TempWorkFolder work;
    const std::string pem = work.file("ca.pem");
    std::ofstream(pem) << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    const std::string der = work.file("ca.der");
    // Binary bytes with no BEGIN CERTIFICATE text at all, written to a file named .der.
    std::ofstream(der) << std::string("\x30\x82\x01\x0a", 4);
    const struct {
        std::string path;
        std::string fault;  // a part of it; empty: usable
    } cases[] = {
        {"", ""},
        {pem, ""},
        {"ca.pem", "must be an absolute path"},
        {work.file("missing.pem"),
         "cannot read " + work.file("missing.pem") + ": No such file or directory"},
        {der, "holds no PEM certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string fault = caFileFault(c.path);
        if (c.fault.empty()) {
            EXPECT_EQ(fault, "");
        } else {
            // Only part of the fault text is checked, so the path and system message around it can
            // vary.
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
    }
}

}  // namespace
