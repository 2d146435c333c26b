// ServiceJournal: the service's lines sent to the systemd journal as structured entries, so that
// each keeps its priority (`journalctl -p err` shows the failures) and a mailbox's steps carry
// VELQUORIN_MAILBOX= and VELQUORIN_SERVER= (`journalctl VELQUORIN_MAILBOX=office`).
//
// Used only when standard output is the journal's own stream (systemd says so in JOURNAL_STREAM);
// on a terminal, in a cron job or a pipe the lines stay plain text, without priority prefixes.
//
// Threads: any.
#pragma once

#include "apps/daemon/ServiceLine.h"

namespace serviceJournal {

// Whether standard output is connected to the journal (JOURNAL_STREAM names its device and inode).
bool isStandardOutput();

// Sends `line` as one journal entry; false when the journal cannot be reached.
bool send(const ServiceLine& line);

}  // namespace serviceJournal
