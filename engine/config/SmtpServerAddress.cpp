/*
 * Splits the SMTP server setting into host and port, cutting the setting to 63 characters before
 * looking for a ':'.
 */
#include "engine/config/SmtpServerAddress.h"

#include <limits>

#include "engine/text/DecimalText.h"

SmtpServerAddress SmtpServerAddress::parse(std::string_view setting) {
    SmtpServerAddress address;
    std::string_view host = setting.substr(0, 63);
    std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        // "mail:2525" gives port 2525, and "mail:" keeps 25. A ':' past character 63 is cut off
        // with the rest of the text.
        if (colon + 1 < host.size()) {
            std::int64_t port = DecimalText::scanInteger(host.substr(colon + 1));
            if (port > std::numeric_limits<int>::max()) port = std::numeric_limits<int>::max();
            if (port < std::numeric_limits<int>::min()) port = std::numeric_limits<int>::min();
            address.port = static_cast<int>(port);
        }
        host = host.substr(0, colon);
    }
    address.host = std::string(host);
    return address;
}
