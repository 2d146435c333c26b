// VqPopCapabilities: what a POP3 server's CAPA reply (RFC 2449) says it can do, read from the data
// block: the capability names, and the SASL mechanisms of its "SASL" line. Names compare without
// regard to case. A value type; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class VqPopCapabilities {
public:
    static VqPopCapabilities parse(std::string_view dataBlock);

    // A capability such as "PIPELINING", "UIDL" or "STLS".
    bool has(std::string_view name) const;
    // A SASL mechanism such as "XOAUTH2" or "OAUTHBEARER".
    bool offersSasl(std::string_view mechanism) const;

private:
    std::vector<std::string> names_;       // upper case
    std::vector<std::string> mechanisms_;  // upper case
};
