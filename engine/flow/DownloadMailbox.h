// DownloadMailbox: one POP3 session for one configured mailbox.
//
// Connects (plain, TLS from the connect, or STLS), logs in, walks the messages from the first
// unread one, skips those queued before (UIDL and Message-ID stores), queues each remaining
// message as a pair in RCV with the recipients DistributeRecipients chooses (a message from a
// refused sender or over the size limit is queued as its header with a warning instead), deletes
// it on the server when the mailbox says so, and logs out. Every queue file is on the disk before
// QUIT, when the server really deletes. Each step is shown on the POP3 status line and logged;
// failures set `downloadError`, and so does every message left on the server for an error.
//
// Exactly once, across kills: a pair's store keys are written beside it before its message file
// appears, and each session first stores the keys of complete pairs a killed session left and
// removes what it half wrote (QueueRecovery). A store that cannot be updated ends the queueing
// for the mailbox. A UID the server's listing gives to more than one message is not trusted: the
// Message-ID alone decides for those. When the queue files cannot be flushed before QUIT, the
// deletions are undone and the stores forget this session's keys again.
//
// Called by the POP3 worker thread only, for an active mailbox slot (0..127).
#pragma once

struct DownloadContext;

void DownloadMailbox(DownloadContext& context, int mailboxIndex);
