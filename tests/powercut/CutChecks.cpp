#include "tests/powercut/CutChecks.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::string_view kFailureNames[kCutFailureKinds] = {
    "lost",       "damaged",     "not delivered",  "UIDL remembered unsaved",
    "duplicate",  "left behind", "left on server", "mailbox stopped",
    "run failed",
};

// The words a download session logs when it takes no more messages from a mailbox.
constexpr std::string_view kMailboxStopped = "no further messages are taken from this mailbox";

constexpr int kNone = -1;
// How long before a cut a message may have been accepted and still be sent again: the gateway's
// batch of moves to XMT (one second) and one more delivery.
constexpr std::chrono::milliseconds kLastBatch{2000};

int indexOf(const std::vector<std::string>& messages, const std::string& bytes) {
    const auto found = std::find(messages.begin(), messages.end(), bytes);
    return found == messages.end() ? kNone : static_cast<int>(found - messages.begin());
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// What is wrong with delivered bytes that are no sent message, for the report.
std::string describeDamage(const std::vector<std::string>& sent, const std::string& data) {
    if (data.empty()) return "an empty message was delivered";
    if (data.find_first_not_of('\0') == std::string::npos) {
        return "a message of " + std::to_string(data.size()) + " NUL bytes was delivered";
    }
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto [at, unused] =
            std::mismatch(data.begin(), data.end(), sent[i].begin(), sent[i].end());
        (void)unused;
        const std::size_t same = static_cast<std::size_t>(at - data.begin());
        if (same > 200) {
            return "message " + std::to_string(i + 1) + " (" + std::to_string(sent[i].size()) +
                   " bytes) was delivered as " + std::to_string(data.size()) +
                   " bytes that differ from byte " + std::to_string(same);
        }
    }
    return "a message of " + std::to_string(data.size()) + " bytes that the server never sent";
}

void checkDeliveries(const CutObservation& seen, CutVerdict& verdict) {
    std::vector<int> deliveries(seen.sent.size(), 0);
    for (const ReceivedMessage& message : seen.received) {
        const int index = indexOf(seen.sent, message.data);
        if (index == kNone) {
            verdict.failures.push_back(
                {CutFailureKind::Damaged, describeDamage(seen.sent, message.data)});
            continue;
        }
        for (const std::string& to : message.recipients) {
            if (to == seen.recipient) ++deliveries[static_cast<std::size_t>(index)];
        }
    }

    // The message whose delivery the cut fell into: the last one the receiver had accepted.
    int inFlight = kNone;
    if (seen.phase == CutPhase::Delivery && !seen.receivedAtCut.empty()) {
        inFlight = indexOf(seen.sent, seen.receivedAtCut.back().data);
    }
    // And those of the last batch of moves to XMT: the gateway makes them durable once a
    // second, so a cut may send again what was accepted in the second before it (and the time
    // of one more delivery).
    std::vector<bool> inLastBatch(seen.sent.size(), false);
    for (const ReceivedMessage& message : seen.receivedAtCut) {
        const int index = indexOf(seen.sent, message.data);
        if (index != kNone && seen.stopped - message.accepted <= kLastBatch)
            inLastBatch[static_cast<std::size_t>(index)] = true;
    }

    for (std::size_t i = 0; i < seen.sent.size(); ++i) {
        const std::string which = "message " + std::to_string(i + 1) + " (" +
                                  std::to_string(seen.sent[i].size()) + " bytes)";
        const bool onServer = contains(seen.uidsLeftOnServer, seen.uids[i]);
        if (deliveries[i] == 0 && !onServer) {
            verdict.failures.push_back(
                {CutFailureKind::Lost, which + " was deleted by the server but never delivered"});
        }
        if (deliveries[i] == 0 && !seen.deleteMode) {
            verdict.failures.push_back(
                {CutFailureKind::NotDelivered, which + " stays on the server, never delivered"});
        }
        if (seen.deleteMode && onServer) {
            verdict.failures.push_back(
                {CutFailureKind::LeftOnServer, which + " is still on the server"});
        }
        if (deliveries[i] > 1) {
            if (static_cast<int>(i) == inFlight || inLastBatch[i]) {
                verdict.allowedDuplicates += deliveries[i] - 1;
            } else {
                const bool earlier = seen.phase == CutPhase::Delivery;
                verdict.failures.push_back(
                    {CutFailureKind::Duplicate,
                     which + " was delivered " + std::to_string(deliveries[i]) + " times" +
                         (earlier ? ", though its delivery was over before the one the cut fell "
                                    "into"
                                  : "")});
            }
        }
    }
}

// A remembered UIDL is a promise that its message needs no download again: it must have been
// delivered or be safe in the spool when the power went.
void checkRememberedUids(const CutObservation& seen, CutVerdict& verdict) {
    if (seen.deleteMode) return;
    std::vector<std::string> spooled;
    for (const std::string& bytes : seen.spooledAtCut)
        spooled.push_back(withoutCarriageReturns(bytes));
    for (std::size_t i = 0; i < seen.sent.size(); ++i) {
        if (!contains(seen.rememberedAtCut, seen.uids[i])) continue;
        bool delivered = false;
        for (const ReceivedMessage& message : seen.receivedAtCut) {
            delivered = delivered || message.data == seen.sent[i];
        }
        if (delivered || contains(spooled, withoutCarriageReturns(seen.sent[i]))) continue;
        verdict.failures.push_back({CutFailureKind::RememberedUnsaved,
                                    "message " + std::to_string(i + 1) + "'s UIDL " + seen.uids[i] +
                                        " was remembered, its message neither delivered nor "
                                        "whole in the spool"});
    }
}

// Only whole pairs may stay, and only in XMT: RCV is emptied and nothing is refused at the end.
void checkSpoolAtEnd(const CutObservation& seen, CutVerdict& verdict) {
    std::map<std::string, std::vector<const SpoolFile*>> pairs;  // "XMT/0-1" -> its files
    for (const SpoolFile& file : seen.spoolAtEnd) {
        const std::string path = file.folder + "/" + file.name;
        const bool pairFile = file.name.ends_with(".rcv") || file.name.ends_with(".rcp");
        if (file.folder != "XMT" || !pairFile) {
            verdict.failures.push_back(
                {CutFailureKind::LeftBehind,
                 path + " (" + std::to_string(file.size) + " bytes) is left"});
            continue;
        }
        if (file.size == 0) {
            verdict.failures.push_back({CutFailureKind::LeftBehind, path + " is empty"});
        }
        pairs[file.folder + "/" + file.name.substr(0, file.name.size() - 4)].push_back(&file);
    }
    for (const auto& [base, files] : pairs) {
        if (files.size() != 2) {
            verdict.failures.push_back(
                {CutFailureKind::LeftBehind,
                 files.front()->folder + "/" + files.front()->name + " has no other half"});
        }
    }
}

void checkRuns(const CutObservation& seen, CutVerdict& verdict) {
    for (const RecoveryRun& run : seen.runs) {
        if (run.output.find(kMailboxStopped) != std::string::npos) {
            verdict.failures.push_back({CutFailureKind::MailboxStopped,
                                        run.what + " stopped the mailbox:\n" + run.output});
        } else if (run.exitStatus != 0) {
            verdict.failures.push_back(
                {CutFailureKind::RunFailed,
                 run.what + " ended with " + std::to_string(run.exitStatus) + ":\n" + run.output});
        }
    }
}

}  // namespace

std::string_view cutFailureName(CutFailureKind kind) {
    return kFailureNames[static_cast<int>(kind)];
}

CutVerdict judgeCut(const CutObservation& seen) {
    CutVerdict verdict;
    checkDeliveries(seen, verdict);
    checkRememberedUids(seen, verdict);
    checkSpoolAtEnd(seen, verdict);
    checkRuns(seen, verdict);
    return verdict;
}
