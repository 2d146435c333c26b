// CaFileCheck: whether a CA file setting names a file the TLS checks can use, for the checks of
// velquorin-config and the configuration dialog, before a session finds out.
//
// The file must be named by an absolute path (the gateway runs from another folder than the
// person who types it), be readable, and hold at least one PEM certificate ("-----BEGIN
// CERTIFICATE-----"). The TLS library reads the certificates themselves at each connection and
// names what it cannot use. Pure function of the file system; any thread.
#pragma once

#include <string>

// Empty when `path` is empty (no CA file) or usable; otherwise what is wrong, in words.
std::string caFileFault(const std::string& path);
