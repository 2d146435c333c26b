// SettingChecks: the rules of particular texts among the settings beside VLQRIN.CFG, each the
// `fault` of its table rows (SettingInfo.h), so the TOML reader, the JSON files and the dialog
// apply the same rule. Each gives what is wrong with a text that is not empty, in words without
// the setting's name, and empty when it can be used. Pure functions of their text (caFileFault also
// of the file system); any thread.
#pragma once

#include <string>
#include <string_view>

namespace SettingChecks {

// A CA file must be named by an absolute path (the gateway runs from another folder than the
// person who types it), be readable, and hold at least one PEM certificate ("-----BEGIN
// CERTIFICATE-----"). The TLS library reads the certificates themselves at each connection and
// names what it cannot use.
std::string caFileFault(std::string_view path);

// An address that goes into RCPT TO as it stands: a local part and a domain around one "@", no
// spaces, angle brackets or control characters.
std::string mailAddressFault(std::string_view address);

// A name that travels in a URL or a form (a client id, a tenant): no spaces.
std::string nameFault(std::string_view name);

// A URL that tokens and secrets travel to: https only, but for http on the machine itself
// (127.0.0.1, localhost, [::1]), where a local stand-in of a provider runs; no user name or
// password in it.
std::string urlFault(std::string_view url);

}  // namespace SettingChecks
