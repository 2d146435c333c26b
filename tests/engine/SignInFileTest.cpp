/*
 * Exercises the sign-in settings file in a temporary work folder: a list saved with saveSignIns
 * and read back with loadSignIns must compare equal, the file must get mode 0600 with no temporary
 * copy left over, and saving an empty list removes the file. Damaged contents must make loading
 * return a corruption status naming the file, and the list must end up empty rather than partly
 * filled. A FaultyFileSystem fails the write, sync and rename steps in turn with ENOSPC to show
 * that a failed save leaves the earlier file unchanged byte for byte.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "engine/config/SignInFile.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/SignInExamples.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// Masks st_mode down to the permission bits so that 0600 can be compared without the file-type
// bits; the stat result is not checked, so a missing file reads as mode 0 from the zeroed struct.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(SignInFile, EachMethodReadsBackAsWrittenAndOnlyItsOwnerMayReadTheFile) {
    TempWorkFolder work;
    SignInList written = signInExamples();
    SignInSettings odd;  // a user name in an older code page
    odd.method = SignInMethod::OAuth2Google;
    odd.clientId = "id";
    written.set("pop.example.com", "m\xFCller", odd);
    written.set("pop.example.net", "alice", SignInSettings{});  // the password: not kept
    ASSERT_EQ(written.entries().size(), 5u);

    ::umask(022);
    // The umask was set to 022 just before, so a plain create would give 0644; getting 0600 shows
    // that the save sets owner-only permissions itself.
    ASSERT_TRUE(saveSignIns(work.folder(), written));
    EXPECT_EQ(modeOf(work.file("signin.json")), 0600u);
    // After a successful save, no file under the temporary name may remain beside the real one.
    EXPECT_FALSE(fileExists(work.file("signin.json.tmp")));
    SignInList read;
    ASSERT_TRUE(loadSignIns(work.folder(), read));
    EXPECT_EQ(read, written);
    EXPECT_EQ(read.find("pop.example.com", "m\xFCller").clientId, "id");
    // An entry set with default SignInSettings reads back with the Password method.
    EXPECT_EQ(read.find("pop.example.net", "alice").method, SignInMethod::Password);

    // No mailbox left with OAuth2: no file, which reads as every mailbox using its password.
    ASSERT_TRUE(saveSignIns(work.folder(), SignInList{}));
    EXPECT_FALSE(fileExists(work.file("signin.json")));
    ASSERT_TRUE(loadSignIns(work.folder(), read));
    EXPECT_TRUE(read.empty());
}

TEST(SignInFile, ADamagedFileIsAnErrorNamingItNeverAnEmptyList) {
    // The entry object is left open so that each case can add its own key or close it with a
    // brace.
    const std::string entry = R"({"server": "s", "mailbox": "m", "signin": "oauth2-google")";
    const struct {
        const char* name;
        std::string json;
        const char* reason;
    } cases[] = {
        {"cut off", R"({"format": 1, "mailboxes": [)", "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"another document", "[1, 2]", "not a sign-in settings document"},
        {"newer format", R"({"format": 2, "mailboxes": []})", "format 2 is not one"},
        {"unknown method",
         R"({"format": 1, "mailboxes": [{"server": "s", "mailbox": "m", "signin": "kerberos"}]})",
         "mailbox entry 1: unknown sign-in method \"kerberos\""},
        {"wrong type", R"({"format": 1, "mailboxes": [)" + entry + R"(, "oauth_tenant": 7}]})",
         "mailbox entry 1: \"oauth_tenant\" must be a string"},
        {"unknown key", R"({"format": 1, "mailboxes": [)" + entry + R"(, "colour": "red"}]})",
         "unknown key \"colour\""},
        {"listed twice", R"({"format": 1, "mailboxes": [)" + entry + "}, " + entry + "}]}",
         "mailbox entry 2: \"m\" on \"s\" is listed twice"},
        {"no key", R"({"format": 1, "mailboxes": [{"signin": "oauth2-google"}]})",
         "the server or the mailbox that finds it is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder work;
        writeBytes(work.file("signin.json"), c.json);
        // The list starts filled with the examples, so the final empty() check shows that a failed
        // load clears it instead of keeping stale entries.
        SignInList list = signInExamples();
        Status loaded = loadSignIns(work.folder(), list);
        EXPECT_TRUE(loaded.isCorruption());
        EXPECT_EQ(loaded.path(), work.file("signin.json"));
        EXPECT_NE(loaded.reason().find("damaged sign-in settings: "), std::string::npos);
        // Only containment is checked: each reason must carry the common prefix and the text for
        // its case, and the wording around them may vary.
        EXPECT_NE(loaded.reason().find(c.reason), std::string::npos) << loaded.reason();
        EXPECT_TRUE(list.empty());
    }
}

TEST(SignInFile, AWriteThatFailsLeavesThePreviousFile) {
    TempWorkFolder work;
    ASSERT_TRUE(saveSignIns(work.folder(), signInExamples()));
    const std::string before = readBytes(work.file("signin.json"));
    auto files = std::make_shared<FaultyFileSystem>();
    // This WorkFolder uses the same path but sends file operations through the faulty file system,
    // while work.file and readBytes still see the real disk.
    WorkFolder faulty(work.path(), files);
    SignInList changed;
    SignInSettings google;
    google.method = SignInMethod::OAuth2Google;
    google.clientId = "other";
    changed.set("pop.gmail.com", "x", google);

    for (auto step : {FaultyFileSystem::Step::Write, FaultyFileSystem::Step::Sync,
                      FaultyFileSystem::Step::Rename}) {
        // heal clears the fault from the previous round, so that each round fails only its own
        // step.
        files->heal();
        files->fail(step, "signin.json", ENOSPC);
        Status saved = saveSignIns(faulty, changed);
        EXPECT_TRUE(saved.isIoError());
        EXPECT_NE(saved.path().find("signin.json"), std::string::npos);
        // Whichever step failed, the file holds exactly the bytes saved before the attempt.
        EXPECT_EQ(readBytes(work.file("signin.json")), before);
        EXPECT_FALSE(fileExists(work.file("signin.json.tmp")));
    }
}

}  // namespace
