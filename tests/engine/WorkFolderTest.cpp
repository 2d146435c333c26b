/*
 * Checks the paths WorkFolder builds under its root: the fixed file names, queue files by folder
 * and numbers, per-mailbox stores, dated log and dump names, and the order in which the five
 * folders are created. It also checks how mailbox and server names are escaped, so that none
 * leaves its folder, hides as a dot file or collides with another pair's file.
 */
#include <gtest/gtest.h>

#include "engine/files/WorkFolder.h"

namespace {

TEST(WorkFolder, NamesEveryFileOfTheWorkFolder) {
    WorkFolder w("/srv/vq");
    EXPECT_EQ(w.configFile(), "/srv/vq/VLQRIN.CFG");
    EXPECT_EQ(w.configBackupFile(), "/srv/vq/VLQRIN.BAK");
    EXPECT_EQ(w.queueCounterFile(), "/srv/vq/rxnumber.cnt");
    // The two numbers are joined with a dash, and the kind picks the extension: .rcp for
    // recipients, .rcv for the message.
    EXPECT_EQ(w.queueFile(WorkFolder::QueueFile::Recipients, 0, 17), "/srv/vq/RCV/0-17.rcp");
    EXPECT_EQ(w.queueFile(WorkFolder::QueueFile::Message, 127, 9998), "/srv/vq/RCV/127-9998.rcv");
    EXPECT_EQ(w.queueFile(WorkFolder::Folder::Xmt, "3-5", WorkFolder::QueueFile::Message),
              "/srv/vq/XMT/3-5.rcv");
    EXPECT_EQ(w.queueFile(WorkFolder::Folder::Failed, "3-5", WorkFolder::QueueFile::Recipients),
              "/srv/vq/FAILED/3-5.rcp");
    EXPECT_EQ(w.uidlStore("office"), "/srv/vq/UIDL/office.uid");
    EXPECT_EQ(w.uidlStoreTemp("office"), "/srv/vq/UIDL/U-office.tmp");
    EXPECT_EQ(w.messageIdStore("office"), "/srv/vq/office.msd");
    EXPECT_EQ(w.messageIdStoreTemp("office"), "/srv/vq/office.tmp");
    EXPECT_EQ(w.sendersFile(), "/srv/vq/senders.dat");
    EXPECT_EQ(w.uidlSwitchFile(), "/srv/vq/disable.uidl");
    // The log name takes a two-digit day, a three-letter month and the four-digit year: 5 December
    // 2026 gives 05Dec2026.
    EXPECT_EQ(w.pop3LogFile(LocalTime{2026, 12, 5}), "/srv/vq/LOGS/POP3-05Dec2026.LOG");
    EXPECT_EQ(w.smtpLogFile(LocalTime{2026, 1, 15}), "/srv/vq/LOGS/SMTP-15Jan2026.LOG");
    // The dump name packs the date and time as YYYYMMDD-HHMMSS, followed by the two numbers in the
    // order given.
    EXPECT_EQ(w.crashDumpFile(LocalTime{2013, 3, 7, 9, 5, 3}, 1234, 5678),
              "/srv/vq/VLQR-20130307-090503-1234-5678.dmp");
    // A trailing slash on the root gives no doubled slash.
    EXPECT_EQ(WorkFolder("/srv/vq/").configFile(), "/srv/vq/VLQRIN.CFG");
}

TEST(WorkFolder, CreatesTheFiveFoldersInOrder) {
    WorkFolder w("w");
    std::vector<std::string> names;
    for (auto f : WorkFolder::kFoldersInCreationOrder) names.push_back(w.folder(f));
    EXPECT_EQ(names, (std::vector<std::string>{"w/RCV", "w/XMT", "w/FAILED", "w/LOGS", "w/UIDL"}));
}

TEST(WorkFolder, EscapesMailboxNamesThatCouldLeaveOrHideTheirFile) {
    struct Case {
        std::string_view name;
        std::string_view escaped;
    };
    const Case cases[] = {
        {"office", "office"},
        {"john.smith@example.com", "john.smith@example.com"},
        {"user name+tag", "user name+tag"},
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
        {".hidden", "%2Ehidden"},
        {"100%", "100%25"},
        {"a\tb\r\n", "a%09b%0D%0A"},
        {"del\x7f", "del%7F"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"", ""},
    };
    // A slash, a leading dot, a percent sign and control bytes become %XX. Other bytes, including
    // UTF-8 and spaces, stay as they are, and an empty name stays empty.
    for (const Case& c : cases) EXPECT_EQ(WorkFolder::escapeName(c.name), c.escaped) << c.name;
    EXPECT_EQ(WorkFolder("/w").uidlStore("../x"), "/w/UIDL/%2E.%2Fx.uid");
    EXPECT_EQ(WorkFolder("/w").messageIdStore("a/b"), "/w/a%2Fb.msd");
}

TEST(WorkFolder, NamesOneTokenFilePerServerAndMailboxThatStaysInItsFolder) {
    WorkFolder w("/w");
    EXPECT_EQ(w.oauthTokenFile("outlook.office365.com", "anna@example.com"),
              "/w/OAUTH/outlook.office365.com_anna@example.com.json");
    EXPECT_EQ(w.oauthTokenTemp("outlook.office365.com", "anna@example.com", "4242-7"),
              "/w/OAUTH/outlook.office365.com_anna@example.com.4242-7.tmp");
    // A separator inside either part cannot make two pairs share a file.
    EXPECT_NE(w.oauthTokenFile("a_b", "c"), w.oauthTokenFile("a", "b_c"));
    // A server part of ".." is escaped as well, so neither half can climb out of OAUTH.
    EXPECT_EQ(w.oauthTokenFile("..", "../../etc/passwd"),
              "/w/OAUTH/%2E._%2E.%2F..%2Fetc%2Fpasswd.json");
    // Token file names escape more than escapeName does: the colon and the space become %3A and
    // %20, where escapeName keeps a space.
    EXPECT_EQ(w.oauthTokenFile("host:995", "a b\r\n"), "/w/OAUTH/host%3A995_a%20b%0D%0A.json");
}

}  // namespace
