// ActivityDisplay: where the gateway shows what it is doing: the two status lines, the tooltip of
// the notification-area icon and the rows of the two activity lists.
//
// The download and upload sessions and the activity log get only this; the host of the whole
// gateway (GatewayHost) adds the buttons, timers, posted messages and questions run control needs.
// The desktop window shows it with Qt widgets, the daemon as lines of output, tests record it.
//
// Threads: the calls come from the user-interface thread and from both worker threads; an
// implementation must accept them from any thread, keep their order per calling thread, and must
// not block waiting for the user-interface thread (hand the change over with a queued call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config/MailboxKey.h"
#include "engine/log/ActivityRow.h"

class ActivityDisplay {
public:
    // The two status lines: run control, dial-up and POP3 ("Dialup/Pop3:"), and the SMTP upload
    // ("Local Smtp:").
    enum class StatusLine { Pop3 = 1004, Smtp = 1006 };
    // The two activity lists: POP3 and dial-up above, SMTP below.
    enum class ActivityListId { Pop3 = 1000, Smtp = 1007 };

    virtual ~ActivityDisplay() = default;

    virtual void setStatusText(StatusLine line, std::string_view text) = 0;
    // The notification-area icon's tooltip (at most 127 characters are shown).
    virtual void setTooltip(std::string_view text) = 0;

    // A row was added at the top (row 0) of `list`; afterwards the list keeps only its first
    // `rowCount` rows (the oldest ones at the bottom go). ActivityLog calls this.
    virtual void activityRowAdded(ActivityListId list, const ActivityRow& row,
                                  std::size_t rowCount) = 0;

    // The rows of `list` numbered `rows` (ActivityRow::number), added before their message had
    // a queue pair, are steps of `pair`: the first rows of a download, before its pair was
    // drawn. Rows no longer shown are passed over. Hosts that keep no pairs keep this default.
    virtual void activityRowsPaired(ActivityListId list, const std::vector<std::uint64_t>& rows,
                                    const std::string& pair) {
        (void)list;
        (void)rows;
        (void)pair;
    }

    // The gateway's health changed (see HealthRecorder): an alert condition began (Raised) or
    // ended (Cleared), or the health keeping itself met a fault, such as a damaged state file or
    // an alert mail that could not be sent (Problem). `condition` names the condition
    // ("spool-waiting", "mailbox-failing:SERVER/NAME", ...; "health" for a Problem), `mailbox` is
    // the mailbox it is about (empty for the others), `text` says it for a person. The desktop
    // shows a balloon and an error icon, the service an error line. Hosts that show nothing of it
    // keep this default.
    enum class HealthEvent { Raised, Cleared, Problem };
    virtual void healthChanged(HealthEvent event, std::string_view condition,
                               const MailboxKey& mailbox, std::string_view text) {
        (void)event;
        (void)condition;
        (void)mailbox;
        (void)text;
    }
};
