// The distribution list the distribution tests share: an office under "@OFFICE.EXAMPLE" (the
// first entry gives the domain marker), one address with two entries told apart by the friendly
// name, and one entry without recipients. Header-only, test thread.
#pragma once
#include "engine/config/ConfigRecord.h"

inline void AddOfficeDistribution(ConfigRecord& config) {
    auto entry = [&](std::size_t i, const char* received, const char* recipient,
                     const char* alternate, const char* friendly) {
        DistributionEntry& e = config.distribution[i];
        e.receivedEmail.assign(received);
        e.recipient.assign(recipient);
        e.alternateRecipient.assign(alternate);
        e.friendlyName.assign(friendly);
        e.checkFriendlyName = friendly[0] != '\0';
    };
    entry(0, "INFO@OFFICE.EXAMPLE", "ANNA@LAN.EXAMPLE", "ANNA.HOME@LAN.EXAMPLE", "");
    entry(1, "SALES@OFFICE.EXAMPLE", "BOB@LAN.EXAMPLE", "", "BOB");
    entry(2, "SALES@OFFICE.EXAMPLE", "TEAM@LAN.EXAMPLE", "", "");
    entry(3, "EMPTY@OFFICE.EXAMPLE", "", "", "");
}
