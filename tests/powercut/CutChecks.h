// CutChecks: what must hold after a power cut and the runs that follow it, judged from what the
// POP3 server had and still has, what the SMTP receiver got, and what the disk held right after
// the cut and at the end. Plain data in, the failures out; no files or servers. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/peers/ReceivedMessage.h"
#include "tests/powercut/CutPoints.h"

enum class CutFailureKind {
    Lost,               // the server deleted it, and it never reached its recipient
    Damaged,            // delivered bytes that are no message the server sent (empty, cut short)
    NotDelivered,       // keep mode: a message on the server that was never delivered
    RememberedUnsaved,  // keep mode: its UIDL is remembered, but it is neither delivered nor
                        // spooled
    Duplicate,          // delivered twice, and not because the cut fell in its own delivery
    LeftBehind,         // a file in RCV, an orphan or empty file in XMT or FAILED
    LeftOnServer,       // delete mode: a message still on the server after the runs
    MailboxStopped,     // a run stopped taking messages from the mailbox
    RunFailed,          // a run after the cut did not succeed
};

// The name the summary counts failures under.
std::string_view cutFailureName(CutFailureKind kind);
inline constexpr int kCutFailureKinds = 9;

struct CutFailure {
    CutFailureKind kind;
    std::string detail;
};

// One file of a spool folder (RCV, XMT, FAILED).
struct SpoolFile {
    std::string folder;
    std::string name;
    std::uintmax_t size = 0;
};

// One run of a program after the cut.
struct RecoveryRun {
    std::string what;  // "velquorind --once", ...
    int exitStatus = -1;
    std::string output;
};

struct CutObservation {
    bool deleteMode = true;
    CutPhase phase = CutPhase::Download;
    std::string recipient;
    std::vector<std::string> sent;  // the messages placed on the server, in message-number order
    std::vector<std::string> uids;  // their UIDLs, in the same order
    std::vector<ReceivedMessage> receivedAtCut;  // what the receiver had got when the power went
    std::chrono::system_clock::time_point stopped{};  // when the gateway stopped for the cut
    std::vector<ReceivedMessage> received;            // and at the end
    std::vector<std::string> uidsLeftOnServer;        // the server's UIDL listing at the end
    std::vector<std::string> rememberedAtCut;  // the mailbox's UIDL store on the disk after the cut
    std::vector<std::string> spooledAtCut;     // every complete message file there (RCV, XMT,
                                               // FAILED), its bytes
    std::vector<SpoolFile> spoolAtEnd;         // the spool folders' files at the end
    std::vector<RecoveryRun> runs;
};

struct CutVerdict {
    std::vector<CutFailure> failures;
    // Messages delivered again after a cut between their SMTP acceptance and their move to XMT,
    // or in the last batch of moves to XMT, not yet synced: allowed, and counted.
    int allowedDuplicates = 0;
};

CutVerdict judgeCut(const CutObservation& seen);
