// TrustFile: reading and writing the work folder's TLS settings (tls.json beside VLQRIN.CFG):
// the CA files that the mailboxes' TLS checks trust besides the system's authorities.
//
// A JSON document: { "format": 1, "ca_file": "<the default>", "mailboxes": [ { "server": ...,
// "mailbox": ..., "ca_file": ... } ] }, keyed as the sign-in settings are (SettingsJson.h); an
// empty default is left out. Written through a temporary file and a rename, mode 0600. No file
// means no CA file anywhere. Called by the configuration dialog and velquorin-config (the
// writers) and by the gateway before each mailbox's session; nothing is cached.
#pragma once

#include "engine/config/TrustSettings.h"
#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

// Reads the settings into `trust`. Ok with empty settings when there is no file. A corruption
// naming the file (and empty settings) when it is not this document, names a mailbox twice or
// holds a text of the wrong type or beyond its limit: a damaged file is never taken as "no CA
// file", which would quietly trust fewer servers or, worse, look as if nothing had been set. An
// I/O error when it cannot be read.
Status loadTrust(const WorkFolder& folder, TrustSettings& trust);

// Replaces the file by `trust`; empty settings remove it. On a failure the previous file is
// untouched and the Status names the file and the reason.
Status saveTrust(const WorkFolder& folder, const TrustSettings& trust);
