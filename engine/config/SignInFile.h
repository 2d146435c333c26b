// SignInFile: reading and writing the work folder's sign-in settings (signin.json beside
// VLQRIN.CFG), which say how each mailbox that does not use its password signs in.
//
// A JSON document: { "format": 1, "mailboxes": [ { "server": ..., "mailbox": ..., "signin":
// "oauth2-microsoft", "oauth_client_id": ..., ... } ] }, the keys those of the field tables
// (MailboxField.h for the two that find the mailbox, SignInField.h for the rest); empty texts are
// left out. A server text or user name that is not UTF-8 is written as { "bytes": "<hex>" }.
// The file holds client secrets: it is written through a temporary file, flushed and renamed
// (AtomicFile), with mode 0600. No file means every mailbox signs in with its password. Called
// by the configuration dialog and velquorin-config (the writers, on the user-interface thread or
// the tool's one thread) and by the gateway before a run; nothing is cached.
#pragma once

#include "engine/config/SignInSettings.h"
#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

// Reads the settings into `list`. Ok with an empty list when there is no file. A corruption
// naming the file (and an empty list) when it is not JSON, not this document, or holds an
// unknown method, a key twice or a text of the wrong type or beyond its field's limit: a damaged
// file is never taken as "every mailbox uses its password". An I/O error when it cannot be read.
Status loadSignIns(const WorkFolder& folder, SignInList& list);

// Replaces the file by `list`; an empty list removes it. On a failure the previous file is
// untouched and the Status names the file and the reason.
Status saveSignIns(const WorkFolder& folder, const SignInList& list);
