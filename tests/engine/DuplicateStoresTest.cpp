#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "engine/spool/Spool.h"
#include "engine/stores/DuplicateStores.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

class DuplicateStoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        Spool(work.folder()).createFolders();
        config->mailboxes[0].mailbox.assign("office");
        config->mailboxes[1].mailbox.assign("office");  // same user name: same stores
        config->mailboxes[2].mailbox.assign("../escape");
    }

    // "k<n>\r\n" for n from `newest` down to `oldest`, as stored.
    static std::string storedKeys(int newest, int oldest) {
        std::string bytes;
        for (int n = newest; n >= oldest; --n) bytes += "k" + std::to_string(n) + "\r\n";
        return bytes;
    }

    TempWorkFolder work;
    std::unique_ptr<ConfigRecord> config = std::make_unique<ConfigRecord>();
    DuplicateStores stores{work.folder(), *config};
};

TEST_F(DuplicateStoresTest, AStoreOf150KeysKeepsTheNewKeyAndThe101NewestAfterOneUpdate) {
    writeBytes(work.file("UIDL/office.uid"), storedKeys(150, 1));
    EXPECT_TRUE(stores.RememberUidl(0, "new").ok());
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "new\r\n" + storedKeys(150, 50));
    EXPECT_FALSE(fileExists(work.file("UIDL/U-office.tmp")));

    writeBytes(work.file("office.msd"), storedKeys(150, 1));
    EXPECT_TRUE(stores.RememberMessageId(1, "id@host").ok());
    EXPECT_EQ(readBytes(work.file("office.msd")), "id@host\r\n" + storedKeys(150, 50));
    EXPECT_FALSE(fileExists(work.file("office.tmp")));
}

TEST_F(DuplicateStoresTest, KeepsAtLeastAsManyKeysAsTheMailboxHoldsMessages) {
    writeBytes(work.file("UIDL/office.uid"), storedKeys(300, 1));
    EXPECT_TRUE(stores.RememberUidl(0, "new", 250).ok());
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "new\r\n" + storedKeys(300, 52));
    EXPECT_TRUE(stores.RememberUidl(0, "newer", 10).ok());
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "newer\r\nnew\r\n" + storedKeys(300, 201));
}

TEST_F(DuplicateStoresTest, FindsWholeLinesOnlyAndNewestFirstAfterUpdates) {
    EXPECT_FALSE(stores.IsDuplicateUidl(0, "a"));  // no store yet
    EXPECT_TRUE(stores.RememberUidl(0, "a").ok());
    EXPECT_TRUE(stores.RememberUidl(0, "b").ok());
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "b\r\na\r\n");
    EXPECT_TRUE(stores.IsDuplicateUidl(0, "a"));
    EXPECT_TRUE(stores.IsDuplicateUidl(1, "b"));  // shared by the same user name
    EXPECT_FALSE(stores.IsDuplicateUidl(0, "A"));
    EXPECT_FALSE(stores.IsDuplicateUidl(0, "a "));
    EXPECT_FALSE(stores.IsDuplicateUidl(0, ""));
    EXPECT_FALSE(stores.IsDuplicateMessageId(0, "a"));  // a different store
    EXPECT_FALSE(stores.IsDuplicateUidl(-1, "a"));
    EXPECT_FALSE(stores.IsDuplicateUidl(128, "a"));
}

TEST_F(DuplicateStoresTest, ALastKeyWithoutLineEndIsNeitherFoundNorKept) {
    writeBytes(work.file("office.msd"), "one\r\ntwo");
    EXPECT_TRUE(stores.IsDuplicateMessageId(0, "one"));
    EXPECT_FALSE(stores.IsDuplicateMessageId(0, "two"));
    EXPECT_TRUE(stores.RememberMessageId(0, "three").ok());
    EXPECT_EQ(readBytes(work.file("office.msd")), "three\r\none\r\n");
}

TEST_F(DuplicateStoresTest, ToleratesDamagedStores) {
    struct Case {
        const char* what;
        std::string stored;
        std::string key;
        bool found;
        std::string afterUpdate;  // after remembering "new"
    };
    const std::string longLine(10 * 1024 * 1024, 'L');
    const Case cases[] = {
        {"empty", "", "x", false, "new\r\n"},
        {"CR-only lines", "a\rb\rc\r", "a", false, "new\r\n"},
        {"CR-only then LF", "a\rb\r\n", "a\rb", true, "new\r\na\rb\r\n"},
        {"bare LF", "a\nb\n", "b", true, "new\r\na\r\nb\r\n"},
        {"NUL bytes", std::string("a\0b\r\n", 5), std::string("a\0b", 3), true,
         std::string("new\r\na\0b\r\n", 10)},
        {"a 10 MB line", longLine + "\r\nshort\r\n", "short", true,
         "new\r\n" + longLine + "\r\nshort\r\n"},
        {"a 10 MB line without end", longLine, "x", false, "new\r\n"},
    };
    for (const Case& c : cases) {
        writeBytes(work.file("UIDL/office.uid"), c.stored);
        EXPECT_EQ(stores.IsDuplicateUidl(0, c.key), c.found) << c.what;
        EXPECT_TRUE(stores.RememberUidl(0, "new").ok());
        EXPECT_TRUE(readBytes(work.file("UIDL/office.uid")) == c.afterUpdate) << c.what;
    }
}

TEST_F(DuplicateStoresTest, RefusesAKeyHoldingALineEnd) {
    writeBytes(work.file("office.msd"), "old\r\n");
    EXPECT_TRUE(stores.RememberMessageId(0, "evil\nvictim-id").isCorruption());
    EXPECT_EQ(readBytes(work.file("office.msd")), "old\r\n");
    EXPECT_FALSE(stores.IsDuplicateMessageId(0, "victim-id"));
}

TEST_F(DuplicateStoresTest, AnUpdateThatCannotBeWrittenLeavesTheStoreAsItWas) {
    writeBytes(work.file("UIDL/office.uid"), "old\r\n");
    ASSERT_EQ(::mkdir(work.file("UIDL/U-office.tmp").c_str(), 0700), 0);
    const Status blocked = stores.RememberUidl(0, "new");
    EXPECT_EQ(blocked.path(), work.file("UIDL/U-office.tmp"));
    EXPECT_EQ(blocked.errorNumber(), EISDIR);
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "old\r\n");

    TempWorkFolder noUidlFolder;
    DuplicateStores elsewhere(noUidlFolder.folder(), *config);
    EXPECT_EQ(elsewhere.RememberUidl(0, "new").errorNumber(), ENOENT);
    EXPECT_FALSE(elsewhere.IsDuplicateUidl(0, "new"));
}

TEST_F(DuplicateStoresTest, AStoreThatCannotBeReplacedKeepsItsLinesAndNoTemporaryFile) {
    auto files = std::make_shared<FaultyFileSystem>();
    DuplicateStores faulty(WorkFolder(work.path(), files), *config);
    writeBytes(work.file("office.msd"), "old\r\n");
    files->fail(FaultyFileSystem::Step::Rename, "office.msd", EIO);
    const Status status = faulty.RememberMessageId(0, "new");
    EXPECT_EQ(status.toString(), "I/O error: " + work.file("office.tmp") + ": Input/output error");
    EXPECT_EQ(readBytes(work.file("office.msd")), "old\r\n");
    EXPECT_FALSE(fileExists(work.file("office.tmp")));

    files->fail(FaultyFileSystem::Step::Write, "U-office.tmp", ENOSPC);
    EXPECT_EQ(faulty.RememberUidl(0, "new").errorNumber(), ENOSPC);
    EXPECT_FALSE(fileExists(work.file("UIDL/office.uid")));
    EXPECT_FALSE(fileExists(work.file("UIDL/U-office.tmp")));
}

TEST_F(DuplicateStoresTest, AStoreThatExistsButCannotBeReadIsNotRewrittenAsEmpty) {
    auto files = std::make_shared<FaultyFileSystem>();
    DuplicateStores faulty(WorkFolder(work.path(), files), *config);
    writeBytes(work.file("office.msd"), storedKeys(3, 1));
    files->fail(FaultyFileSystem::Step::OpenRead, "office.msd", EACCES);
    EXPECT_EQ(faulty.RememberMessageId(0, "new").errorNumber(), EACCES);
    EXPECT_EQ(readBytes(work.file("office.msd")), storedKeys(3, 1));
    EXPECT_FALSE(fileExists(work.file("office.tmp")));
}

TEST_F(DuplicateStoresTest, ASessionWritesEachStoreOnceWithTheBytesOfOneUpdatePerKey) {
    writeBytes(work.file("UIDL/office.uid"), storedKeys(150, 1));
    writeBytes(work.file("office.msd"), "k1\r\nlast-without-end");
    auto files = std::make_shared<FaultyFileSystem>();
    std::optional<MailboxStores> session =
        DuplicateStores(WorkFolder(work.path(), files), *config).forMailbox(1);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->load().ok());
    EXPECT_TRUE(session->isDuplicateUidl("k150"));
    EXPECT_FALSE(session->isDuplicateMessageId("last-without-end"));
    EXPECT_TRUE(session->rememberUidl("new1").ok());
    EXPECT_TRUE(session->rememberUidl("new2").ok());
    EXPECT_TRUE(session->rememberMessageId("id@host").ok());
    EXPECT_TRUE(session->rememberUidl("evil\nvictim").isCorruption());
    EXPECT_TRUE(session->isDuplicateUidl("new1"));
    EXPECT_FALSE(session->isDuplicateUidl("victim"));
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), storedKeys(150, 1));  // not before save

    ASSERT_TRUE(session->save(0).ok());
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "new2\r\nnew1\r\n" + storedKeys(150, 51));
    EXPECT_EQ(readBytes(work.file("office.msd")), "id@host\r\nk1\r\n");
    EXPECT_EQ(files->count(FaultyFileSystem::Step::Rename, "office"), 2);
    EXPECT_EQ(files->count(FaultyFileSystem::Step::SyncFileSystem, work.path()), 1);
    ASSERT_TRUE(session->save(0).ok());  // nothing new: nothing written
    EXPECT_EQ(files->count(FaultyFileSystem::Step::Rename, "office"), 2);

    EXPECT_FALSE(DuplicateStores(work.folder(), *config).forMailbox(128));
}

TEST_F(DuplicateStoresTest, ASessionStoreThatCannotBeReadOrWrittenSaysWhich) {
    auto files = std::make_shared<FaultyFileSystem>();
    const DuplicateStores faulty(WorkFolder(work.path(), files), *config);
    writeBytes(work.file("office.msd"), "old\r\n");
    files->fail(FaultyFileSystem::Step::OpenRead, "office.msd", EACCES);
    EXPECT_EQ(faulty.forMailbox(0)->load().errorNumber(), EACCES);

    files->heal();
    files->fail(FaultyFileSystem::Step::Rename, "U-office.tmp", EIO);
    std::optional<MailboxStores> session = faulty.forMailbox(0);
    ASSERT_TRUE(session->load().ok());
    EXPECT_TRUE(session->rememberUidl("u").ok());
    EXPECT_EQ(session->save(0).path(), work.file("UIDL/U-office.tmp"));
    EXPECT_FALSE(fileExists(work.file("UIDL/office.uid")));
    EXPECT_FALSE(fileExists(work.file("UIDL/U-office.tmp")));
}

TEST_F(DuplicateStoresTest, EscapesTheMailboxNameInItsFileNames) {
    EXPECT_TRUE(stores.RememberUidl(2, "u").ok());
    EXPECT_TRUE(stores.RememberMessageId(2, "m").ok());
    EXPECT_EQ(readBytes(work.file("UIDL/%2E.%2Fescape.uid")), "u\r\n");
    EXPECT_EQ(readBytes(work.file("%2E.%2Fescape.msd")), "m\r\n");
    EXPECT_FALSE(fileExists(work.file("escape.uid")));
}

TEST_F(DuplicateStoresTest, RefusesOnlySendersListedExactly) {
    EXPECT_TRUE(stores.IsSenderAllowed("SPAM@EXAMPLE.COM"));  // no list: everyone
    writeBytes(work.file("senders.dat"),
               "SPAM@EXAMPLE.COM\r\nlower@example.com\r\nLAST@EXAMPLE.COM");
    EXPECT_FALSE(stores.IsSenderAllowed("SPAM@EXAMPLE.COM"));
    EXPECT_TRUE(stores.IsSenderAllowed("spam@example.com"));
    EXPECT_TRUE(stores.IsSenderAllowed("LOWER@EXAMPLE.COM"));  // senders are upper-cased
    EXPECT_TRUE(stores.IsSenderAllowed("LAST@EXAMPLE.COM"));   // no line end: not examined
    EXPECT_TRUE(stores.IsSenderAllowed("SPAM@EXAMPLE.CO"));
}

TEST_F(DuplicateStoresTest, UidlSwitchIsAnyReadableDisableFile) {
    EXPECT_FALSE(stores.isUidlDisabled());
    writeBytes(work.file("disable.uidl"), "");
    EXPECT_TRUE(stores.isUidlDisabled());
}

}  // namespace
