// The power cut: harsher than a kill, since what was written but not synced is gone, and ext4 may
// keep a rename while it drops the file's bytes. The gateway runs on a disk whose power the test
// can cut (CutDisk) against a real Dovecot and a recording SMTP receiver; at each of its cut
// points (CutPoints.h) it is stopped, the disk copied as the cut leaves it, and the copy booted:
// the gateway runs on it until RCV is empty, and what the server deleted, what the receiver got
// and what is left on the disk are checked (CutChecks.h).
//
// VQ_POWERCUT_SEED and VQ_POWERCUT_CUTS choose another seed and number of cuts; VQ_POWERCUT_ONLY
// makes only the cut of that number (as a failure names it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "testing/peers/DovecotServer.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/SmtpRecorderServer.h"
#include "testing/peers/TestCertificateAuthority.h"
#include "tests/powercut/CutDisk.h"
#include "tests/powercut/CutRun.h"
#include "tests/powercut/CutSummary.h"

namespace {

constexpr std::uint64_t kDefaultSeed = 20261213;
// The negative control's cuts.
constexpr int kControlCuts = 4;

struct Bench {
    std::string unavailable;  // why this machine cannot cut a disk's power
    PeerFolder folder;
    TestCertificateAuthority authority;
    DovecotServer dovecot;
    SmtpRecorderServer accepting;
    SmtpRecorderServer refusing;
    CutDisk disk;
    std::string error;  // why the servers or the disk did not start
};
Bench* bench = nullptr;

class PowerCutEnvironment : public testing::Environment {
public:
    void SetUp() override {
        bench = new Bench;
        Bench& b = *bench;
        b.unavailable = CutDisk::unavailableReason();
        if (!b.unavailable.empty()) return;
        SmtpRecorderOptions refuse;
        refuse.refuseRecipients = {kRefusedRecipient};
        if (b.folder.Path().empty()) {
            b.error = "no private folder";
        } else if (!b.authority.Create(b.folder.Sub("ca"))) {
            b.error = b.authority.Error();
        } else if (!b.dovecot.Start(b.folder.Sub("dovecot"), b.authority)) {
            b.error = b.dovecot.Error();
        } else if (!b.accepting.Start(b.folder.Sub("accepting"))) {
            b.error = b.accepting.Error();
        } else if (!b.refusing.Start(b.folder.Sub("refusing"), refuse)) {
            b.error = b.refusing.Error();
        } else if (!b.disk.open(b.folder.Sub("disk"))) {
            b.error = b.disk.error();
        }
    }
    void TearDown() override {
        delete bench;
        bench = nullptr;
    }
};
const testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new PowerCutEnvironment);

CutBench cutBench() {
    return {bench->dovecot,           bench->accepting, bench->refusing, bench->disk,
            bench->folder.Sub("cut"), VQ_DAEMON,        VQ_CONFIG_TOOL};
}

long numberFromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// Makes the cuts and counts what they found; a failure of the harness itself fails the test.
CutSummary makeCuts(const std::vector<CutPlan>& plans, const CutOptions& options = {}) {
    CutBench cuts = cutBench();
    CutSummary summary;
    const long only = numberFromEnvironment("VQ_POWERCUT_ONLY", 0);
    const auto start = std::chrono::steady_clock::now();
    for (const CutPlan& plan : plans) {
        if (only != 0 && plan.number != only) continue;
        const CutResult result = runCut(cuts, plan, options);
        if (!result.benchError.empty()) {
            ADD_FAILURE() << plan.describe() << ": the harness failed: " << result.benchError;
        } else if (!result.reached) {
            summary.addUnreached(plan);
        } else {
            summary.add(plan, result.cutAt, result.verdict);
        }
        if (plan.number % 25 == 0) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - start);
            std::cout << "[powercut] " << plan.number << " of " << plans.size() << " cuts, "
                      << seconds.count() << " s" << std::endl;
        }
    }
    return summary;
}

#define SKIP_WITHOUT_CUT_DISK()                                                      \
    do {                                                                             \
        if (!bench->unavailable.empty()) {                                           \
            GTEST_SKIP() << "no power cuts on this machine: " << bench->unavailable; \
        }                                                                            \
        ASSERT_TRUE(bench->error.empty()) << bench->error;                           \
    } while (false)

TEST(PowerCut, NoMailIsLostDamagedOrLeftBehindWhereverThePowerGoes) {
    SKIP_WITHOUT_CUT_DISK();
    const auto seed =
        static_cast<std::uint64_t>(numberFromEnvironment("VQ_POWERCUT_SEED", kDefaultSeed));
    const int count =
        static_cast<int>(numberFromEnvironment("VQ_POWERCUT_CUTS", defaultCutCount()));
    const std::vector<CutPlan> plans = planCuts(seed, count);
    std::cout << "[powercut] seed " << seed << ", " << plans.size()
              << " cuts (VQ_POWERCUT_SEED and VQ_POWERCUT_CUTS choose others)" << std::endl;
    const CutSummary summary = makeCuts(plans);
    std::cout << summary.text() << std::flush;
    EXPECT_EQ(summary.failures(), 0)
        << "see the summary above; replay with VQ_POWERCUT_SEED=" << seed
        << " VQ_POWERCUT_CUTS=" << count << " and VQ_POWERCUT_ONLY=<cut number>";
}

// The cuts of the negative controls: just after the server deleted the mail.
std::vector<CutPlan> controlCuts() {
    std::vector<CutPlan> plans;
    for (const CutPlan& plan : planCuts(kDefaultSeed, defaultCutCount())) {
        if (plan.row->point == "after-quit" && plan.deleteMode &&
            static_cast<int>(plans.size()) < kControlCuts) {
            plans.push_back(plan);
        }
    }
    return plans;
}

// A harness that cannot fail proves nothing: with the spool's syncs turned off, a cut just after
// the server deleted the mail must lose or damage some of it.
TEST(PowerCut, TheChecksCatchASpoolThatDoesNotSync) {
    SKIP_WITHOUT_CUT_DISK();
    const CutSummary summary = makeCuts(controlCuts(), {{"VELQUORIN_NO_SYNC=1"}});
    std::cout << "[powercut] with VELQUORIN_NO_SYNC=1:\n" << summary.text() << std::flush;
    EXPECT_GT(summary.failures(CutFailureKind::Lost) + summary.failures(CutFailureKind::Damaged), 0)
        << "the checks did not see a spool whose syncs VELQUORIN_NO_SYNC turned off";
}

// The same, with every sync of the gateway's process kept from the disk below the program
// (SyncsDropped.c): whichever of its paths syncs, the checks must see what a cut then loses.
TEST(PowerCut, TheChecksCatchAGatewayWhoseSyncsNeverReachTheDisk) {
    SKIP_WITHOUT_CUT_DISK();
    const CutSummary summary =
        makeCuts(controlCuts(), {{std::string("LD_PRELOAD=") + VQ_SYNCS_DROPPED}});
    std::cout << "[powercut] with every sync dropped:\n" << summary.text() << std::flush;
    EXPECT_GT(summary.failures(CutFailureKind::Lost) + summary.failures(CutFailureKind::Damaged), 0)
        << "the checks did not see a gateway whose syncs never reach the disk";
}

}  // namespace
