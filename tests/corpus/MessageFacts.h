// The values of one message that the corpus test compares between our message model and
// Python's email package: the mailboxes of From, To and Cc, the Message-ID, the Date as UTC
// seconds and the mailbox of each Received "for" clause. Plain values; any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

struct FactMailbox {
    std::string local;
    std::string domain;
    bool operator==(const FactMailbox&) const = default;
};

struct FactReceivedFor {
    int number = 0;  // which Received field, counted from 1 in header order
    FactMailbox mailbox;
    bool operator==(const FactReceivedFor&) const = default;
};

struct MessageFacts {
    // Only mailboxes that have both a local part and a domain: the gateway uses no others.
    std::vector<FactMailbox> from, to, cc;
    bool hasMessageId = false;  // a Message-ID with a local part and a domain
    FactMailbox messageId;
    bool hasDate = false;      // a Date field is present
    bool dateParsed = false;   // and gave a date
    long long dateUtc = 0;     // seconds since 1970-01-01 00:00:00 UTC
    bool dateHasZone = false;  // Python only: the zone was recognised
    int dateZone = 0;          // ours only: the zone in minutes east of UTC
    int dateYear = 0;          // ours only: the year as parsed
    std::vector<FactReceivedFor> receivedFor;

    // The mailboxes of an address field ("from", "to", "cc") or of Received field number n.
    std::vector<FactMailbox> Mailboxes(const std::string& field, int receivedNumber = 0) const {
        if (field == "from") return from;
        if (field == "to") return to;
        if (field == "cc") return cc;
        return ReceivedFor(receivedNumber);
    }
    std::vector<FactMailbox> ReceivedFor(int number) const {
        std::vector<FactMailbox> found;
        for (const FactReceivedFor& r : receivedFor)
            if (r.number == number) found.push_back(r.mailbox);
        return found;
    }

    // Ours only, for reports and for the rules that explain a difference: the field bodies as
    // written ("from", "to", "cc", "message-id", "date") and the body of each Received field.
    std::map<std::string, std::string> input;
    std::vector<std::string> receivedInput;
};
