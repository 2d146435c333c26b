// SystemNetworkLinks: NetworkLinks read from the kernel's interface list (getifaddrs).
//
// Stateless; safe from any thread.
#pragma once

#include "platform/NetworkLinks.h"

class SystemNetworkLinks final : public NetworkLinks {
public:
    bool isUp(std::string_view name) const override;
    std::vector<std::string> upPppLinks() const override;
};
