// NetworkLinks: which network interfaces are up, as the dial-up service needs to know it.
//
// A dial counts as connected once pppd reported its address and its ppp interface is up, and the
// active dial-up connections are the ppp interfaces that are up. SystemNetworkLinks asks the
// kernel; tests substitute their own. Implementations must be safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class NetworkLinks {
public:
    virtual ~NetworkLinks() = default;

    // True when the interface `name` exists and is up.
    virtual bool isUp(std::string_view name) const = 0;
    // The names of the point-to-point (ppp*) interfaces that are up, in byte order.
    virtual std::vector<std::string> upPppLinks() const = 0;
};
