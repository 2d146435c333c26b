#include "platform/SystemNetworkLinks.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

namespace {
// The names of the interfaces that are up; getifaddrs lists an interface once per address
// family, so names repeat until deduplicated.
std::vector<std::string> upInterfaces() {
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return names;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name != nullptr && (entry->ifa_flags & IFF_UP) != 0)
            names.emplace_back(entry->ifa_name);
    }
    ::freeifaddrs(list);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}
}  // namespace

bool SystemNetworkLinks::isUp(std::string_view name) const {
    std::vector<std::string> names = upInterfaces();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> SystemNetworkLinks::upPppLinks() const {
    std::vector<std::string> names = upInterfaces();
    std::erase_if(names, [](const std::string& name) { return !name.starts_with("ppp"); });
    return names;
}
