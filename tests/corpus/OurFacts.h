// Reads with our message model the values of a message that the corpus test compares with
// Python's email package, the way the gateway reads them: valid mailboxes of From, To and Cc
// (group members included), Message-ID local part and domain, the Date as UTC seconds, and each
// Received stamp's "for" clause parsed as a mailbox. Test thread only.
#pragma once

#include <string_view>

#include "tests/corpus/MessageFacts.h"

class VqMessage;

class OurFacts {
public:
    // Parses the message text and reads the facts.
    static MessageFacts FromText(std::string_view text);
    // Reads the facts of a parsed message.
    static MessageFacts Of(VqMessage& message);
    // Seconds since 1970-01-01 00:00:00 UTC of a civil date and time with a zone in minutes east.
    static long long UtcSeconds(int year, int month, int day, int hour, int minute, int second,
                                int zoneMinutes);
};
