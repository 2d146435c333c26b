/*
 * Reads from a parsed VqMessage the values the corpus test compares with Python, in the shape of
 * MessageFacts. The anonymous helpers copy VqString bytes into std::string and keep only mailboxes
 * that report IsValid; To and Cc go through the address-list path, so group members count as
 * mailboxes. Of stores each present field's body as written in facts.input before reading its
 * values, turns the Date into UTC seconds through UtcSeconds, and parses each Received stamp's
 * "for" text as a mailbox. FromText is Of preceded by a parse of the raw text.
 */
#include "tests/corpus/OurFacts.h"

#include <memory>
#include <string>

#include "message/VqAddressList.h"
#include "message/VqDateTime.h"
#include "message/VqField.h"
#include "message/VqGroup.h"
#include "message/VqHeaders.h"
#include "message/VqMailbox.h"
#include "message/VqMailboxList.h"
#include "message/VqMessage.h"
#include "message/VqMsgId.h"
#include "message/VqStamp.h"
#include "message/VqString.h"

namespace {

// Copies by pointer and length, so bytes after an embedded NUL are kept too.
std::string Std(const VqString& s) {
    return std::string(s.data(), s.length());
}

// A mailbox that fails IsValid is dropped without a trace, so the vectors can be shorter than the
// field's address count.
void AddIfValid(const VqMailbox& mailbox, std::vector<FactMailbox>& out) {
    if (mailbox.IsValid()) out.push_back({Std(mailbox.LocalPart()), Std(mailbox.Domain())});
}

void AddMailboxes(VqMailboxList& list, std::vector<FactMailbox>& out) {
    for (int i = 0; i < list.NumMailboxes(); ++i) AddIfValid(list.MailboxAt(i), out);
}

// A group adds each of its members in order and nothing for itself; From uses AddMailboxes
// directly, since it is read as a plain mailbox list here.
void AddAddresses(VqAddressList& list, std::vector<FactMailbox>& out) {
    for (int i = 0; i < list.NumAddresses(); ++i) {
        VqAddress& address = list.AddressAt(i);
        if (address.IsGroup()) {
            AddMailboxes(static_cast<VqGroup&>(address).MailboxList(), out);
        } else {
            AddIfValid(static_cast<VqMailbox&>(address), out);
        }
    }
}

// An absent field gives an empty string, the same as a field with an empty body.
std::string FieldInput(VqHeaders& headers, const char* name) {
    const VqField* field = headers.FindField(name);
    return field ? Std(field->FieldBodyStr()) : std::string();
}

}  // namespace

// Worked example: 1970-01-01 shifts to year 1969 (January counts with the previous year), era 4,
// yoe 369, mp 10, doy 306, doe 135080, days 4*146097+135080-719468 = 0. The zone is subtracted, so
// 10:00 at +120 minutes gives 08:00 UTC.
long long OurFacts::UtcSeconds(int year, int month, int day, int hour, int minute, int second,
                               int zoneMinutes) {
    // Days from 1970-01-01 in the proleptic Gregorian calendar (the era-based civil algorithm).
    const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
    // Floors the division for negative years, so each era is a full 400-year block starting in
    // March.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Months count from March (March 0 ... February 11), which puts the leap day at the end of the
    // counted year.
    const long long mp = (month + 9) % 12;
    const long long doy = (153 * mp + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600LL + minute * 60LL + second - zoneMinutes * 60LL;
}

MessageFacts OurFacts::FromText(std::string_view text) {
    VqMessage message(VqString(text.data(), static_cast<VqString::size_type>(text.size())),
                      nullptr);
    // Of expects a parsed message, so Parse must come first.
    message.Parse();
    return Of(message);
}

MessageFacts OurFacts::Of(VqMessage& message) {
    MessageFacts facts;
    VqHeaders& headers = message.Headers();
    if (headers.HasFrom()) {
        facts.input["from"] = FieldInput(headers, "From");
        AddMailboxes(headers.From(), facts.from);
    }
    if (headers.HasTo()) {
        facts.input["to"] = FieldInput(headers, "To");
        AddAddresses(headers.To(), facts.to);
    }
    if (headers.HasCc()) {
        facts.input["cc"] = FieldInput(headers, "Cc");
        AddAddresses(headers.Cc(), facts.cc);
    }
    if (headers.HasMessageId()) {
        facts.input["message-id"] = FieldInput(headers, "Message-ID");
        const VqMsgId& id = headers.MessageId();
        // The body is recorded in input even when the id lacks a part; hasMessageId is only set
        // when both parts are non-empty.
        if (!id.LocalPart().empty() && !id.Domain().empty()) {
            facts.hasMessageId = true;
            facts.messageId = {Std(id.LocalPart()), Std(id.Domain())};
        }
    }
    if (headers.HasDate()) {
        facts.input["date"] = FieldInput(headers, "Date");
        const VqDateTime& date = headers.Date();
        facts.hasDate = true;
        facts.dateUtc = UtcSeconds(date.Year(), date.Month(), date.Day(), date.Hour(),
                                   date.Minute(), date.Second(), date.Zone());
        // A date that does not parse is 1970-01-01 00:00:00 +0000.
        facts.dateParsed = facts.dateUtc != 0 || date.Zone() != 0;
        // Zone and year are kept even when dateParsed is false, for the rules that explain
        // differences.
        facts.dateZone = date.Zone();
        facts.dateYear = date.Year();
    }
    // Received fields are numbered from 1, matching FactReceivedFor::number. receivedInput gets
    // every stamp, so its index n-1 is stamp n, while receivedFor only gets the stamps whose "for"
    // text parses as a valid mailbox.
    const int received = headers.NumReceived();
    for (int n = 1; n <= received; ++n) {
        const VqStamp& stamp = headers.ReceivedAt(n);
        facts.receivedInput.push_back(Std(stamp.AsString()));
        VqMailbox mailbox(stamp.For(), nullptr);
        mailbox.Parse();
        if (mailbox.IsValid())
            facts.receivedFor.push_back({n, {Std(mailbox.LocalPart()), Std(mailbox.Domain())}});
    }
    return facts;
}
