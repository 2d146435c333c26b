// The instants at which the power-cut test cuts the gateway's power: one row per kind of cut, read
// by the plan of cuts, the run of each and the summary. A new cut point of the gateway (a
// CutPoint::reach name) gets its row here.
#pragma once

#include <span>
#include <string_view>

// What the gateway is doing when the power goes.
enum class CutPhase {
    Download,  // velquorind --once, in its download session
    Delivery,  // velquorind --once, delivering the spool to the SMTP server
    Requeue,   // velquorin-config requeue --all, sending FAILED mail again
    RunEnded,  // just after a whole velquorind --once run ended: everything should be durable
};

// Which time the point is reached at ("NAME#N").
enum class CutTime {
    First,       // once per session or run
    AnyMessage,  // once per message: N from 1 to the number of messages
    AnyPiece,    // once per piece of a RETR written to the spool: N up to about one per 16 KB
};

struct CutPointRow {
    std::string_view label;  // as the summary shows it
    std::string_view point;  // the gateway's cut point (VELQUORIN_CUT_AT); empty for RunEnded
    int delayMs;             // from the stop to the cut: the kernel's writeback goes on meanwhile
    CutPhase phase;
    CutTime time;
    int weight;  // its share of the cuts, in cuts per mode at the default count
};

inline constexpr CutPointRow kCutPointRows[] = {
    {"retr", "retr", 0, CutPhase::Download, CutTime::AnyPiece, 14},
    {"pair-written +1s", "pair-written", 1000, CutPhase::Download, CutTime::AnyMessage, 12},
    {"pair-written +10s", "pair-written", 10000, CutPhase::Download, CutTime::AnyMessage, 3},
    {"before-sync", "before-sync", 0, CutPhase::Download, CutTime::First, 10},
    {"after-sync", "after-sync", 0, CutPhase::Download, CutTime::First, 10},
    // The pairs renamed to .rcv, their names not yet synced; and just after that sync.
    {"published", "published", 0, CutPhase::Download, CutTime::First, 6},
    {"names-synced", "names-synced", 0, CutPhase::Download, CutTime::First, 6},
    {"stores-saved", "stores-saved", 0, CutPhase::Download, CutTime::First, 10},
    {"after-quit", "after-quit", 0, CutPhase::Download, CutTime::First, 10},
    {"smtp-accepted", "smtp-accepted", 0, CutPhase::Delivery, CutTime::AnyMessage, 12},
    {"moved-to-xmt", "moved-to-xmt", 0, CutPhase::Delivery, CutTime::AnyMessage, 12},
    {"moves-synced", "moves-synced", 0, CutPhase::Delivery, CutTime::First, 6},
    {"requeue", "requeue", 0, CutPhase::Requeue, CutTime::AnyMessage, 8},
    // Late enough for the journal to have committed the renames made so far (every 5 s).
    {"requeue +6s", "requeue", 6000, CutPhase::Requeue, CutTime::AnyMessage, 2},
    {"run ended +1s", "", 1000, CutPhase::RunEnded, CutTime::First, 6},
};

// Cut points of the gateway that no row cuts, each with the reason.
struct UncutPoint {
    std::string_view point;
    std::string_view reason;
};
inline constexpr UncutPoint kUncutPoints[] = {
    {"token-rewrite",
     "an OAuth2 mailbox needs the identity provider's stand-in and Dovecot checking its tokens; "
     "the token file's rewrite is not cut yet"},
};

inline std::span<const CutPointRow> cutPointRows() {
    return kCutPointRows;
}
