// The duplicate stores as a download session uses them: a mailbox's UIDL and message-id stores
// read once, looked up and added to, and written once (MailboxStores, through
// DuplicateStores::forMailbox), the refused senders and the UIDL switch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/spool/Spool.h"
#include "engine/stores/DuplicateStores.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// Each test starts from a fresh temporary work folder with the spool folders created. Mailboxes 0
// and 1 share the user name "office" and so share the same store files, and mailbox 2 has a name
// holding "../". The duplicates member reads the real folder directly and is used for the sender
// list and the UIDL switch.
class DuplicateStoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Among other things this creates the UIDL folder; a later test shows that saving the UIDL
        // store without that folder fails with ENOENT.
        Spool(work.folder()).createFolders();
        config->mailboxes[0].mailbox.assign("office");
        config->mailboxes[1].mailbox.assign("office");  // same user name: same stores
        config->mailboxes[2].mailbox.assign("../escape");
    }

    // "k<n>\r\n" for n from `newest` down to `oldest`, as stored.
    static std::string storedKeys(int newest, int oldest) {
        // For example, storedKeys(3, 1) gives "k3\r\nk2\r\nk1\r\n", and an empty string when
        // newest is below oldest.
        std::string bytes;
        for (int n = newest; n >= oldest; --n) bytes += "k" + std::to_string(n) + "\r\n";
        return bytes;
    }

    // A session's stores of mailbox `index`, read as the session starts.
    MailboxStores session(int index = 0, std::shared_ptr<FileSystem> files = FileSystem::posix()) {
        // A new DuplicateStores is built on every call, so each session reads the files again from
        // disk rather than sharing memory with an earlier session.
        std::optional<MailboxStores> stores =
            DuplicateStores(WorkFolder(work.path(), std::move(files)), *config).forMailbox(index);
        EXPECT_TRUE(stores.has_value());
        EXPECT_TRUE(stores->load().ok());
        return std::move(*stores);
    }

    TempWorkFolder work;
    std::unique_ptr<ConfigRecord> config = std::make_unique<ConfigRecord>();
    // This member is declared after config and is therefore initialised after it, so the *config
    // it binds to already exists.
    DuplicateStores duplicates{work.folder(), *config};
};

TEST_F(DuplicateStoresTest, AStoreOf150KeysKeepsTheNewKeyAndThe101NewestAfterASession) {
    writeBytes(work.file("UIDL/office.uid"), storedKeys(150, 1));
    writeBytes(work.file("office.msd"), storedKeys(150, 1));
    MailboxStores stores = session(1);  // another slot of the same user name
    EXPECT_TRUE(stores.rememberUidl("new").ok());
    EXPECT_TRUE(stores.rememberMessageId("id@host").ok());
    ASSERT_TRUE(stores.save(0).ok());
    // The store was written through slot 1 but lands in the shared office files. storedKeys(150,
    // 50) is 101 keys, so 102 lines in all: the new key above the 101 newest old ones.
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "new\r\n" + storedKeys(150, 50));
    EXPECT_EQ(readBytes(work.file("office.msd")), "id@host\r\n" + storedKeys(150, 50));
    EXPECT_FALSE(fileExists(work.file("UIDL/U-office.tmp")));
    EXPECT_FALSE(fileExists(work.file("office.tmp")));
}

TEST_F(DuplicateStoresTest, KeepsAtLeastAsManyKeysAsTheMailboxHoldsMessages) {
    writeBytes(work.file("UIDL/office.uid"), storedKeys(300, 1));
    MailboxStores first = session();
    ASSERT_TRUE(first.rememberUidl("new").ok());
    ASSERT_TRUE(first.save(250).ok());
    // Save(250) with 301 candidate keys keeps 250 lines: "new" plus k300 down to k52.
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "new\r\n" + storedKeys(300, 52));
    MailboxStores second = session();
    ASSERT_TRUE(second.rememberUidl("newer").ok());
    ASSERT_TRUE(second.save(10).ok());
    // Save(10) still keeps 102 lines, like save(0): "newer", "new" and k300 down to k201. These
    // tests show max(argument, 102) lines being kept.
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "newer\r\nnew\r\n" + storedKeys(300, 201));
}

TEST_F(DuplicateStoresTest, FindsWholeLinesOnlyAndNewestFirstAfterUpdates) {
    MailboxStores first = session();
    EXPECT_FALSE(first.isDuplicateUidl("a"));  // no store yet
    ASSERT_TRUE(first.rememberUidl("a").ok());
    ASSERT_TRUE(first.rememberUidl("b").ok());
    ASSERT_TRUE(first.save(0).ok());
    // Keys added in one session go to the front, the last one added first.
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "b\r\na\r\n");

    MailboxStores shared = session(1);  // shared by the same user name
    EXPECT_TRUE(shared.isDuplicateUidl("a"));
    EXPECT_TRUE(shared.isDuplicateUidl("b"));
    // A match needs the whole line with the same case: a different case, a trailing space or an
    // empty key all miss.
    EXPECT_FALSE(shared.isDuplicateUidl("A"));
    EXPECT_FALSE(shared.isDuplicateUidl("a "));
    EXPECT_FALSE(shared.isDuplicateUidl(""));
    EXPECT_FALSE(shared.isDuplicateMessageId("a"));  // a different store
    // An out-of-range slot gives an empty optional, which EXPECT_FALSE tests for.
    EXPECT_FALSE(duplicates.forMailbox(-1));
    EXPECT_FALSE(duplicates.forMailbox(128));
}

TEST_F(DuplicateStoresTest, ALastKeyWithoutLineEndIsNeitherFoundNorKept) {
    writeBytes(work.file("office.msd"), "one\r\ntwo");
    MailboxStores stores = session();
    EXPECT_TRUE(stores.isDuplicateMessageId("one"));
    EXPECT_FALSE(stores.isDuplicateMessageId("two"));
    ASSERT_TRUE(stores.rememberMessageId("three").ok());
    ASSERT_TRUE(stores.save(0).ok());
    // The unterminated "two" is dropped when the store is rewritten, not kept behind the new key.
    EXPECT_EQ(readBytes(work.file("office.msd")), "three\r\none\r\n");
}

TEST_F(DuplicateStoresTest, ToleratesDamagedStores) {
    struct Case {
        const char* what;
        std::string stored;
        std::string key;
        bool found;
        std::string afterUpdate;  // after a session that remembers "new"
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
        MailboxStores stores = session();
        EXPECT_EQ(stores.isDuplicateUidl(c.key), c.found) << c.what;
        EXPECT_TRUE(stores.rememberUidl("new").ok());
        EXPECT_TRUE(stores.save(0).ok());
        // Compared with == inside EXPECT_TRUE, so a failure does not print the 10 MB strings.
        EXPECT_TRUE(readBytes(work.file("UIDL/office.uid")) == c.afterUpdate) << c.what;
    }
}

TEST_F(DuplicateStoresTest, RefusesAKeyHoldingALineEnd) {
    writeBytes(work.file("office.msd"), "old\r\n");
    MailboxStores stores = session();
    // A key holding LF could split into two stored lines, so both stores refuse it with a
    // corruption status and add nothing.
    EXPECT_TRUE(stores.rememberMessageId("evil\nvictim-id").isCorruption());
    EXPECT_TRUE(stores.rememberUidl("evil\nvictim").isCorruption());
    EXPECT_FALSE(stores.isDuplicateMessageId("victim-id"));
    EXPECT_FALSE(stores.isDuplicateUidl("victim"));
    ASSERT_TRUE(stores.save(0).ok());  // nothing was added
    EXPECT_EQ(readBytes(work.file("office.msd")), "old\r\n");
    // Since nothing was added, the save creates no UIDL file and leaves the message-id store as it
    // was.
    EXPECT_FALSE(fileExists(work.file("UIDL/office.uid")));
}

TEST_F(DuplicateStoresTest, AStoreThatCannotBeReplacedKeepsItsLinesAndNoTemporaryFile) {
    writeBytes(work.file("UIDL/office.uid"), "old\r\n");
    writeBytes(work.file("office.msd"), "old\r\n");
    struct Case {
        const char* what;
        std::function<void(FaultyFileSystem&)> fault;
        std::string failedPath;
        int errorNumber;
    };
    const Case cases[] = {
        {"the temporary name is taken by a folder",
         [&](FaultyFileSystem&) {
             ASSERT_EQ(::mkdir(work.file("UIDL/U-office.tmp").c_str(), 0700), 0);
         },
         work.file("UIDL/U-office.tmp"), EISDIR},
        {"the rename fails",
         [](FaultyFileSystem& files) {
             files.fail(FaultyFileSystem::Step::Rename, "U-office.tmp", EIO);
         },
         work.file("UIDL/U-office.tmp"), EIO},
        {"the disk is full",
         [](FaultyFileSystem& files) {
             files.fail(FaultyFileSystem::Step::Write, "U-office.tmp", ENOSPC);
         },
         work.file("UIDL/U-office.tmp"), ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own FaultyFileSystem, and its fault is set before the session is
        // built, so no fault carries over into the next case.
        auto files = std::make_shared<FaultyFileSystem>();
        c.fault(*files);
        MailboxStores stores = session(0, files);
        ASSERT_TRUE(stores.rememberUidl("new").ok());
        const Status saved = stores.save(0);
        // In each case the status names the temporary file, not the store.
        EXPECT_EQ(saved.path(), c.failedPath);
        EXPECT_EQ(saved.errorNumber(), c.errorNumber);
        EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "old\r\n");
        // This removes the folder made by the first case, and any temporary file left behind, so
        // the next case starts clean.
        std::filesystem::remove(work.file("UIDL/U-office.tmp"));
    }
    // The message-id store goes first; when it fails the UIDL store is not written either.
    auto files = std::make_shared<FaultyFileSystem>();
    files->fail(FaultyFileSystem::Step::Rename, "office.msd", EIO);
    MailboxStores stores = session(0, files);
    ASSERT_TRUE(stores.rememberMessageId("new").ok());
    ASSERT_TRUE(stores.rememberUidl("new").ok());
    // A rename fault on office.msd is reported against office.tmp, and the temporary file is gone
    // afterwards.
    EXPECT_EQ(stores.save(0).toString(),
              "I/O error: " + work.file("office.tmp") + ": Input/output error");
    EXPECT_EQ(readBytes(work.file("office.msd")), "old\r\n");
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "old\r\n");
    EXPECT_FALSE(fileExists(work.file("office.tmp")));
}

TEST_F(DuplicateStoresTest, AStoreThatCannotBeWrittenWhereItBelongsSaysWhy) {
    TempWorkFolder noUidlFolder;  // no UIDL folder
    std::optional<MailboxStores> stores =
        DuplicateStores(noUidlFolder.folder(), *config).forMailbox(0);
    // A missing UIDL folder does not stop load, and the absent store simply holds no keys. Only
    // the save fails.
    ASSERT_TRUE(stores->load().ok());
    EXPECT_FALSE(stores->isDuplicateUidl("new"));
    ASSERT_TRUE(stores->rememberUidl("new").ok());
    EXPECT_EQ(stores->save(0).errorNumber(), ENOENT);
}

TEST_F(DuplicateStoresTest, AStoreThatExistsButCannotBeReadIsNeitherUsedNorRewritten) {
    auto files = std::make_shared<FaultyFileSystem>();
    writeBytes(work.file("office.msd"), storedKeys(3, 1));
    files->fail(FaultyFileSystem::Step::OpenRead, "office.msd", EACCES);
    std::optional<MailboxStores> stores =
        DuplicateStores(WorkFolder(work.path(), files), *config).forMailbox(0);
    // Load reports the read error instead of treating the store as empty. No save follows, and the
    // file is left untouched.
    EXPECT_EQ(stores->load().errorNumber(), EACCES);
    EXPECT_EQ(readBytes(work.file("office.msd")), storedKeys(3, 1));
    EXPECT_FALSE(fileExists(work.file("office.tmp")));
}

TEST_F(DuplicateStoresTest, ASessionWritesEachStoreOnceWithTheBytesOfOneUpdatePerKey) {
    writeBytes(work.file("UIDL/office.uid"), storedKeys(150, 1));
    writeBytes(work.file("office.msd"), "k1\r\nlast-without-end");
    auto files = std::make_shared<FaultyFileSystem>();
    MailboxStores stores = session(1, files);
    EXPECT_TRUE(stores.isDuplicateUidl("k150"));
    // The unterminated last line is not found, just as in the earlier store test.
    EXPECT_FALSE(stores.isDuplicateMessageId("last-without-end"));
    EXPECT_TRUE(stores.rememberUidl("new1").ok());
    EXPECT_TRUE(stores.rememberUidl("new2").ok());
    EXPECT_TRUE(stores.rememberMessageId("id@host").ok());
    // A key remembered in this session is found at once, while the file stays unchanged until
    // save.
    EXPECT_TRUE(stores.isDuplicateUidl("new1"));
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), storedKeys(150, 1));  // not before save

    ASSERT_TRUE(stores.save(0).ok());
    // 100 old keys, k150 down to k51, follow the two new ones, so 102 lines again.
    EXPECT_EQ(readBytes(work.file("UIDL/office.uid")), "new2\r\nnew1\r\n" + storedKeys(150, 51));
    EXPECT_EQ(readBytes(work.file("office.msd")), "id@host\r\nk1\r\n");
    // Two renames, one for each store: each session writes a store once, however many keys were
    // added.
    EXPECT_EQ(files->count(FaultyFileSystem::Step::Rename, "office"), 2);
    // Each store's new bytes are synced before they take its name.
    EXPECT_EQ(files->count(FaultyFileSystem::Step::Sync, ".tmp"), 2);
    // A second save with no new keys renames nothing more.
    ASSERT_TRUE(stores.save(0).ok());  // nothing new: nothing written
    EXPECT_EQ(files->count(FaultyFileSystem::Step::Rename, "office"), 2);
}

TEST_F(DuplicateStoresTest, EscapesTheMailboxNameInItsFileNames) {
    MailboxStores stores = session(2);
    ASSERT_TRUE(stores.rememberUidl("u").ok());
    ASSERT_TRUE(stores.rememberMessageId("m").ok());
    ASSERT_TRUE(stores.save(0).ok());
    // "../escape" becomes "%2E.%2Fescape": the first '.' and the '/' are escaped, and the second
    // '.' is kept.
    EXPECT_EQ(readBytes(work.file("UIDL/%2E.%2Fescape.uid")), "u\r\n");
    EXPECT_EQ(readBytes(work.file("%2E.%2Fescape.msd")), "m\r\n");
    EXPECT_FALSE(fileExists(work.file("escape.uid")));
}

TEST_F(DuplicateStoresTest, RefusesOnlySendersListedExactly) {
    // With no senders.dat every sender is allowed. The file is read again on later calls, so
    // writing it afterwards takes effect.
    EXPECT_TRUE(duplicates.IsSenderAllowed("SPAM@EXAMPLE.COM"));  // no list: everyone
    writeBytes(work.file("senders.dat"),
               "SPAM@EXAMPLE.COM\r\nlower@example.com\r\nLAST@EXAMPLE.COM");
    // Only exact, same-case matches of whole CRLF-ended lines are refused. The list's lower-case
    // entry does not match the upper-case sender, and a shorter sender is not refused as a prefix.
    EXPECT_FALSE(duplicates.IsSenderAllowed("SPAM@EXAMPLE.COM"));
    EXPECT_TRUE(duplicates.IsSenderAllowed("spam@example.com"));
    EXPECT_TRUE(duplicates.IsSenderAllowed("LOWER@EXAMPLE.COM"));  // senders are upper-cased
    EXPECT_TRUE(duplicates.IsSenderAllowed("LAST@EXAMPLE.COM"));   // no line end: not examined
    EXPECT_TRUE(duplicates.IsSenderAllowed("SPAM@EXAMPLE.CO"));
}

TEST_F(DuplicateStoresTest, UidlSwitchIsAnyReadableDisableFile) {
    EXPECT_FALSE(duplicates.isUidlDisabled());
    // An empty file is enough. The check is made on each call, so creating the file turns the
    // switch on straight away.
    writeBytes(work.file("disable.uidl"), "");
    EXPECT_TRUE(duplicates.isUidlDisabled());
}

}  // namespace
