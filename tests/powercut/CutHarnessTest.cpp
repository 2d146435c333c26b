// The power-cut harness itself: a cut disk keeps what was synced and loses what was not, and the
// checks name each way mail can come to harm. Without both, a clean power-cut run proves nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>

#include "testing/peers/PeerFiles.h"
#include "testing/peers/PeerFolder.h"
#include "tests/powercut/CutChecks.h"
#include "tests/powercut/CutDisk.h"
#include "tests/powercut/CutPoints.h"

namespace {

// A failed ASSERT here returns only from this helper, and the test goes on. With sync set, the
// data is fsynced before the close.
void writeFile(const std::string& path, const std::string& bytes, bool sync) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (sync) {
        ASSERT_EQ(::fsync(fd), 0);
    }
    ::close(fd);
}

TEST(CutDisk, KeepsWhatWasSyncedAndLosesWhatWasNot) {
    if (const std::string why = CutDisk::unavailableReason(); !why.empty()) {
        GTEST_SKIP() << "no power cuts on this machine: " << why;
    }
    PeerFolder folder;
    CutDisk disk;
    ASSERT_TRUE(disk.open(folder.Sub("disk"))) << disk.error();
    ASSERT_TRUE(disk.makeInner()) << disk.error();
    // 1 << 20 gives 1,048,576 bytes of 'x'.
    const std::string bytes(1 << 20, 'x');
    writeFile(disk.innerMount() + "/synced", bytes, true);
    // Fsyncing the folder makes the entry "synced" durable, not only the file's data.
    const int root = ::open(disk.innerMount().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::fsync(root), 0);  // its name, too
    ::close(root);
    // Left in the page cache; the test relies on the copy being taken before writeback sends these
    // bytes to the device.
    writeFile(disk.innerMount() + "/unsynced", bytes, false);
    const std::string image = folder.Sub("cut") + "/cut.img";
    ASSERT_TRUE(disk.copyAsCut(image)) << disk.error();
    // Still there on the running disk; only the copy has lost it.
    EXPECT_EQ(PeerFiles::Read(disk.innerMount() + "/unsynced"), bytes);
    ASSERT_TRUE(disk.dropInner()) << disk.error();

    ASSERT_TRUE(disk.mountCopy(image)) << disk.error();
    EXPECT_EQ(PeerFiles::Read(disk.copyMount() + "/synced"), bytes);
    // Whatever Read gives for the lost file (missing, empty or partly written), it must not be the
    // whole megabyte.
    EXPECT_NE(PeerFiles::Read(disk.copyMount() + "/unsynced"), bytes);
    EXPECT_TRUE(disk.unmountCopy()) << disk.error();
}

// A cut point added to the gateway gets a row (or a reason why not), or it would never be cut.
TEST(CutPoints, EveryPointOfTheGatewayIsCutOrSaysWhyNot) {
    // Rows with an empty point (the RunEnded row) add nothing; the uncut points count as listed.
    std::set<std::string> listed;
    for (const CutPointRow& row : cutPointRows()) {
        if (!row.point.empty()) listed.emplace(row.point);
    }
    for (const UncutPoint& uncut : kUncutPoints) listed.emplace(uncut.point);
    // Matches only a literal string argument, with group 1 as the name; a reach called with a name
    // built at run time would not be found.
    const std::regex reach(R"re(CutPoint::reach\("([^"]+)"\))re");
    std::set<std::string> reached;
    for (const char* folder : {"engine", "apps", "platform", "protocol"}) {
        const std::filesystem::path root = std::filesystem::path(VQ_SOURCE_DIR) / folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.path().extension() != ".cpp") continue;
            const std::string text = PeerFiles::Read(entry.path().string());
            for (std::sregex_iterator match(text.begin(), text.end(), reach), end; match != end;
                 ++match) {
                reached.insert((*match)[1]);
            }
        }
    }
    // Without this, a regex or source path that finds nothing would let both loops below pass with
    // nothing checked.
    EXPECT_FALSE(reached.empty()) << "no CutPoint::reach found in the sources";
    for (const std::string& point : reached) {
        EXPECT_TRUE(listed.contains(point)) << point << " has no row in CutPoints.h";
    }
    for (const std::string& point : listed) {
        EXPECT_TRUE(reached.contains(point)) << point << " is no longer a cut point of the gateway";
    }
}

// When the messages of a case were accepted, and the cut ten seconds later.
const std::chrono::system_clock::time_point kAccepted{std::chrono::hours(24 * 365 * 50)};

ReceivedMessage delivered(const std::string& data) {
    return {"SENDER@EXAMPLE.ORG", {"OFFICE@LAN.EXAMPLE"}, data, "", kAccepted};
}

// Two messages on a delete-mode server, both delivered once, the server emptied, only XMT left:
// what every cut should end with. Each case spoils it in one way.
CutObservation wholeRun() {
    // Message two ends up delivered, both runs of the spool are clean, and the stop comes ten
    // seconds after acceptance; each case below changes one field.
    CutObservation seen;
    seen.recipient = "OFFICE@LAN.EXAMPLE";
    seen.sent = {"Subject: one\r\n\r\nfirst\r\n", "Subject: two\r\n\r\nsecond\r\n"};
    seen.uids = {"uid-1", "uid-2"};
    seen.received = {delivered(seen.sent[0]), delivered(seen.sent[1])};
    seen.receivedAtCut = seen.received;
    seen.stopped = kAccepted + std::chrono::seconds(10);
    seen.spoolAtEnd = {{"XMT", "0-1.rcp", 40}, {"XMT", "0-1.rcv", 25}};
    seen.runs = {{"velquorind --once", 0, "Finished downloading\n"}};
    return seen;
}

TEST(CutChecks, NameEachWayMailComesToHarm) {
    struct Case {
        const char* name;
        void (*spoil)(CutObservation&);
        std::set<CutFailureKind> expected;
        int allowedDuplicates = 0;
    };
    using K = CutFailureKind;
    const Case cases[] = {
        {"nothing wrong", [](CutObservation&) {}, {}},
        {"deleted, never delivered", [](CutObservation& s) { s.received.pop_back(); }, {K::Lost}},
        {"delivered cut short",
         [](CutObservation& s) { s.received[1].data.resize(10); },
         {K::Lost, K::Damaged}},
        {"delivered empty",
         [](CutObservation& s) { s.received.push_back(delivered("")); },
         {K::Damaged}},
        {"delivered again after a cut in its own delivery",
         [](CutObservation& s) {
             // At the cut the receiver held only message one, and message one then arrives a
             // second time; the case expects one allowed duplicate and no failure.
             s.phase = CutPhase::Delivery;
             s.receivedAtCut.pop_back();
             s.received.push_back(s.received[0]);
         },
         {},
         1},
        {"delivered again after a cut in the next one's delivery",
         [](CutObservation& s) {
             // Same repeat of message one, but both messages had arrived by the cut, so the case
             // expects a Duplicate.
             s.phase = CutPhase::Delivery;
             s.received.push_back(s.received[0]);
         },
         {K::Duplicate}},
        {"delivered again, filed in the last second before the cut",
         [](CutObservation& s) {
             s.phase = CutPhase::Delivery;
             // Accepted 800 ms before the stop instead of ten seconds: this alone separates it
             // from the case above, and the repeat becomes allowed.
             s.receivedAtCut[0].accepted = s.stopped - std::chrono::milliseconds(800);
             s.received.push_back(s.received[0]);
         },
         {},
         1},
        {"downloaded twice",
         [](CutObservation& s) { s.received.push_back(s.received[1]); },
         {K::Duplicate}},
        {"keep mode: remembered, but neither delivered nor spooled",
         [](CutObservation& s) {
             // uid-2 is remembered, yet message two is neither received nor spooled, so
             // RememberedUnsaved; it also stays on the server undelivered, so NotDelivered.
             s.deleteMode = false;
             s.uidsLeftOnServer = s.uids;
             s.rememberedAtCut = {"uid-2"};
             s.receivedAtCut.clear();
             s.received.pop_back();
         },
         {K::RememberedUnsaved, K::NotDelivered}},
        {"keep mode: remembered and whole in the spool (with LF line ends)",
         [](CutObservation& s) {
             s.deleteMode = false;
             s.uidsLeftOnServer = s.uids;
             s.rememberedAtCut = {"uid-1", "uid-2"};
             s.receivedAtCut.clear();
             // The spooled bytes have LF line ends while sent uses CR LF, and the case expects
             // them to count as whole.
             s.spooledAtCut = {"Subject: one\n\nfirst\n", "Subject: two\n\nsecond\n"};
         },
         {}},
        {"delete mode: still on the server after the runs",
         [](CutObservation& s) { s.uidsLeftOnServer = {"uid-1"}; },
         {K::LeftOnServer}},
        {"a file in RCV",
         [](CutObservation& s) {
             // The file has size 0, yet any file in RCV counts as left behind.
             s.spoolAtEnd.push_back({"RCV", "0-2.ids", 0});
         },
         {K::LeftBehind}},
        {"half a pair in XMT", [](CutObservation& s) { s.spoolAtEnd.pop_back(); }, {K::LeftBehind}},
        {"an empty pair in XMT",
         [](CutObservation& s) { s.spoolAtEnd.back().size = 0; },
         {K::LeftBehind}},
        {"a pair in FAILED",
         [](CutObservation& s) {
             s.spoolAtEnd.push_back({"FAILED", "0-2.rcp", 40});
             s.spoolAtEnd.push_back({"FAILED", "0-2.rcv", 25});
         },
         {K::LeftBehind}},
        {"the mailbox stopped",
         [](CutObservation& s) {
             // This run exits 1, yet the case expects MailboxStopped alone, not RunFailed.
             s.runs.push_back({"velquorind --once", 1,
                               "Unable to update RCV/0-1.ids: no further messages are taken "
                               "from this mailbox\n"});
         },
         {K::MailboxStopped}},
        {"a run failed",
         [](CutObservation& s) {
             // Exit 5 with no output.
             s.runs.push_back({"velquorind --once", 5, ""});
         },
         {K::RunFailed}},
    };
    // Each case starts from a fresh wholeRun, so no spoil carries into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutObservation seen = wholeRun();
        c.spoil(seen);
        const CutVerdict verdict = judgeCut(seen);
        std::set<CutFailureKind> found;
        std::string details;
        // Kinds are compared as a set, so several failures of one kind count once; the details
        // print only when the sets differ.
        for (const CutFailure& failure : verdict.failures) {
            found.insert(failure.kind);
            details += std::string(cutFailureName(failure.kind)) + ": " + failure.detail + "\n";
        }
        EXPECT_EQ(found, c.expected) << details;
        // The allowed duplicates are checked apart from the failures; most cases expect 0.
        EXPECT_EQ(verdict.allowedDuplicates, c.allowedDuplicates);
    }
}

}  // namespace
