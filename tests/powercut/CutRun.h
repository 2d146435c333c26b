// CutRun: one power cut from start to verdict. Places the cut's mail in a fresh Dovecot mailbox,
// gives the gateway a fresh disk (CutDisk), runs it until it stops itself at the planned point,
// cuts the power there, then boots the copy: runs the gateway on it until RCV is empty and judges
// the outcome (CutChecks). Test thread only.
#pragma once

#include <string>
#include <vector>

#include "testing/peers/DovecotServer.h"
#include "testing/peers/SmtpRecorderServer.h"
#include "tests/powercut/ChildRun.h"
#include "tests/powercut/CutChecks.h"
#include "tests/powercut/CutDisk.h"
#include "tests/powercut/CutPlan.h"

// The real servers and the disk every cut of the run shares.
struct CutBench {
    DovecotServer& dovecot;
    SmtpRecorderServer& accepting;  // takes every recipient: where mail ends up
    SmtpRecorderServer& refusing;   // refuses kRefusedRecipient: fills FAILED for requeue cuts
    CutDisk& disk;
    std::string scratch;     // the cut images, configurations and program output (not on the disk)
    std::string daemon;      // velquorind
    std::string configTool;  // velquorin-config
};

inline constexpr const char* kRefusedRecipient = "REFUSED@LAN.EXAMPLE";

struct CutResult {
    bool reached = false;    // false: the gateway ended without meeting the point; nothing was cut
    std::string cutAt;       // VELQUORIN_CUT_AT as given ("retr#3"), empty after a whole run
    std::string benchError;  // the harness itself failed (a mount, a server): no verdict
    CutVerdict verdict;
};

struct CutOptions {
    // Added to the environment of the gateway's run up to the cut: the negative controls' ways of
    // keeping its syncs from the disk.
    std::vector<EnvironmentEntry> environment;
};

CutResult runCut(CutBench& bench, const CutPlan& plan, const CutOptions& options = {});
