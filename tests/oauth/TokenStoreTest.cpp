/*
 * Checks TokenStore, which keeps one JSON file per server and mailbox in the work folder's OAuth
 * folder. It tests a round trip of every field with owner-only modes, and refusal of files others
 * can read or with damaged JSON. It tests a write-then-rename save that leaves the old file
 * whenever a step fails, and concurrent saves of one mailbox that each leave a whole file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "engine/oauth/TokenStore.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

constexpr const char* kServer = "outlook.office365.com";
constexpr const char* kMailbox = "anna@example.com";

// Each field has a distinct value, so a mix-up between fields shows.
StoredTokens sample() {
    StoredTokens t;
    t.accessToken = "at-1";
    t.accessExpiry = 1'900'000'000;
    t.refreshToken = "rt-1";
    t.accountName = "anna@example.com";
    t.lastRefresh = 1'899'990'000;
    return t;
}

// The one file in `folder` (no temporary file left behind), or a list of them all.
std::string onlyFileIn(const std::string& folder) {
    // Returns every entry separated by spaces, so it equals the token path only when that file is
    // the sole entry.
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names += (names.empty() ? "" : " ") + entry.path().string();
    }
    return names;
}

mode_t modeOf(const std::string& path) {
    // st starts zeroed, so a failed stat reports mode 0. The mask keeps the permission bits,
    // including setuid, setgid and sticky.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(TokenStore, KeepsEveryFieldInAPrivateFile) {
    TempWorkFolder work;
    TokenStore store(work.folder());
    StoredTokens t;
    // found starts true to prove that load of a missing file clears it while still returning ok.
    bool found = true;
    ASSERT_TRUE(store.load(kServer, kMailbox, t, found));
    EXPECT_FALSE(found);

    StoredTokens written = sample();
    written.needsSignIn = true;
    written.needsSignInReason = "refused (invalid_grant)";
    ASSERT_TRUE(store.save(kServer, kMailbox, written));
    const std::string path = work.folder().oauthTokenFile(kServer, kMailbox);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(work.folder().oauthFolder()), 0700u);
    EXPECT_EQ(onlyFileIn(work.folder().oauthFolder()), path);

    ASSERT_TRUE(store.load(kServer, kMailbox, t, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(t.accessToken, "at-1");
    EXPECT_EQ(t.accessExpiry, 1'900'000'000);
    EXPECT_EQ(t.refreshToken, "rt-1");
    EXPECT_EQ(t.accountName, "anna@example.com");
    EXPECT_EQ(t.lastRefresh, 1'899'990'000);
    EXPECT_TRUE(t.needsSignIn);
    EXPECT_EQ(t.needsSignInReason, "refused (invalid_grant)");

    // Another mailbox on the same server has a file of its own.
    ASSERT_TRUE(store.load(kServer, "bert@example.com", t, found));
    EXPECT_FALSE(found);
    ASSERT_TRUE(store.remove(kServer, kMailbox));
    EXPECT_FALSE(fileExists(path));
    // Removing a file that is already gone also succeeds.
    EXPECT_TRUE(store.remove(kServer, kMailbox));
}

TEST(TokenStore, AFileOthersCanReadOrWithDamagedJsonIsNamedAndLeftAlone) {
    struct Case {
        const char* bytes;
        mode_t mode;
        const char* reason;
    };
    // A null bytes value keeps the saved content, so only the mode changes. The 0640 case shows
    // that group read counts as others reading.
    const Case cases[] = {
        {nullptr, 0644, "can be read by other users (mode 0644)"},
        {nullptr, 0640, "can be read by other users (mode 0640)"},
        {"{\"access_token\": \"at-1\", ", 0600, "damaged (not a JSON object)"},
        {"[1, 2]", 0600, "damaged (not a JSON object)"},
        {"{\"access_expiry\": \"soon\"}", 0600, "damaged (a field of the wrong type)"},
    };
    for (const Case& c : cases) {
        TempWorkFolder work;
        TokenStore store(work.folder());
        ASSERT_TRUE(store.save(kServer, kMailbox, sample()));
        const std::string path = work.folder().oauthTokenFile(kServer, kMailbox);
        if (c.bytes != nullptr) writeBytes(path, c.bytes);
        ::chmod(path.c_str(), c.mode);
        const std::string before = readBytes(path);
        StoredTokens t;
        bool found = false;
        OAuthStatus s = store.load(kServer, kMailbox, t, found);
        EXPECT_EQ(s.code(), OAuthStatus::Code::File) << c.reason;
        EXPECT_NE(s.message().find(path), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(c.reason), std::string::npos) << s.message();
        EXPECT_FALSE(found);
        // Load never rewrites or repairs a file it refuses.
        EXPECT_EQ(readBytes(path), before);
        // The status text must not leak the access token read from the file.
        EXPECT_EQ(s.toString().find("at-1"), std::string::npos);
    }
}

TEST(TokenStore, AFailedWriteLeavesTheOldFile) {
    using Step = FaultyFileSystem::Step;
    // Covers each step of writing the temporary file and renaming it into place. The fault hits
    // only paths containing ".tmp" and fails with ENOSPC.
    for (Step step : {Step::OpenWrite, Step::Write, Step::Sync, Step::Close, Step::Rename}) {
        TempWorkFolder work;
        auto files = std::make_shared<FaultyFileSystem>();
        TokenStore store(WorkFolder(work.path(), files));
        ASSERT_TRUE(store.save(kServer, kMailbox, sample()));
        const std::string path = work.folder().oauthTokenFile(kServer, kMailbox);
        const std::string before = readBytes(path);

        files->fail(step, ".tmp", ENOSPC);
        StoredTokens rotated = sample();
        rotated.refreshToken = "rt-2";
        OAuthStatus s = store.save(kServer, kMailbox, rotated);
        EXPECT_EQ(s.code(), OAuthStatus::Code::File) << static_cast<int>(step);
        EXPECT_NE(s.message().find("No space left on device"), std::string::npos) << s.message();
        EXPECT_EQ(readBytes(path), before) << static_cast<int>(step);
        // A failed save also removes its temporary file.
        EXPECT_EQ(onlyFileIn(work.folder().oauthFolder()), path);
    }
}

// The gateway renews a token while velquorin-config signs the same mailbox in: each save is
// whole, and one of them is the file.
TEST(TokenStore, SavesOfOneMailboxAtOnceEachWriteAWholeFile) {
    TempWorkFolder work;
    TokenStore store(work.folder());
    auto saveMany = [&store](std::string refreshToken, bool& allSaved) {
        StoredTokens t = sample();
        t.refreshToken = std::move(refreshToken);
        // save is called before the && test, so it runs on all 200 rounds even after a failure,
        // while allSaved remembers any failure.
        for (int i = 0; i < 200; ++i) allSaved = store.save(kServer, kMailbox, t).ok() && allSaved;
    };
    bool firstSaved = true;
    bool secondSaved = true;
    std::thread first(saveMany, "rt-short", std::ref(firstSaved));
    // Token sizes that differ greatly make a torn or interleaved write show up as damaged JSON or
    // a third value.
    std::thread second(saveMany, std::string(3000, 'r'), std::ref(secondSaved));
    first.join();
    second.join();
    EXPECT_TRUE(firstSaved);
    EXPECT_TRUE(secondSaved);
    StoredTokens t;
    bool found = false;
    OAuthStatus s = store.load(kServer, kMailbox, t, found);
    ASSERT_TRUE(s) << s.toString();
    // Either token may be the last save, but it must be exactly one of them.
    EXPECT_TRUE(t.refreshToken == "rt-short" || t.refreshToken == std::string(3000, 'r'));
    EXPECT_EQ(onlyFileIn(work.folder().oauthFolder()),
              work.folder().oauthTokenFile(kServer, kMailbox));
}

}  // namespace
