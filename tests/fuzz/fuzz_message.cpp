// libFuzzer target: arbitrary bytes parsed as a whole message, every value the gateway reads
// from it read back, then a change re-assembled and parsed again. Parsing must never crash,
// hang, leak or read out of bounds, whatever the input.

#include <cstddef>
#include <cstdint>

#include "message/VqAddressList.h"
#include "message/VqBody.h"
#include "message/VqBodyPart.h"
#include "message/VqDateTime.h"
#include "message/VqField.h"
#include "message/VqGroup.h"
#include "message/VqHeaders.h"
#include "message/VqMailbox.h"
#include "message/VqMailboxList.h"
#include "message/VqMediaType.h"
#include "message/VqMessage.h"
#include "message/VqMsgId.h"
#include "message/VqParameter.h"
#include "message/VqStamp.h"
#include "message/VqString.h"
#include "message/VqText.h"

namespace {

// Every byte read goes into this sum, so no read can be optimised away.
size_t gSink = 0;

// Adds the first byte, the last byte and the length of a string to the sink. Empty strings are
// skipped, so `length() - 1` is never taken on zero.
void Touch(const VqString& s) {
    if (!s.empty())
        gSink += static_cast<unsigned char>(s[0]) + static_cast<unsigned char>(s[s.length() - 1]) +
                 s.length();
}

void ReadMailbox(const VqMailbox& mailbox) {
    gSink += mailbox.IsValid();
    Touch(mailbox.LocalPart());
    Touch(mailbox.Domain());
    Touch(mailbox.FullName());
    Touch(mailbox.Route());
}

void ReadMailboxes(VqMailboxList& list) {
    // Mailboxes are indexed from 0 to `NumMailboxes() - 1`. An empty list reads nothing.
    for (int i = 0; i < list.NumMailboxes(); ++i) ReadMailbox(list.MailboxAt(i));
}

void ReadAddresses(VqAddressList& list) {
    for (int i = 0; i < list.NumAddresses(); ++i) {
        VqAddress& address = list.AddressAt(i);
        // `IsGroup()` picks the cast. A group is read as its name and its own mailbox list, and
        // any other address is read as a single mailbox.
        if (address.IsGroup()) {
            VqGroup& group = static_cast<VqGroup&>(address);
            Touch(group.GroupName());
            ReadMailboxes(group.MailboxList());
        } else {
            ReadMailbox(static_cast<VqMailbox&>(address));
        }
    }
}

// All date fields are summed as integers. This touches each of them whatever values the parser
// left there.
void ReadDate(const VqDateTime& date) {
    gSink += date.Year() + date.Month() + date.Day() + date.Hour() + date.Minute() + date.Second() +
             date.Zone() + date.DayOfTheWeek();
}

void ReadEntity(VqEntity& entity);

void ReadHeaders(VqHeaders& headers) {
    for (int i = 0; i < headers.NumFields(); ++i) {
        VqField& field = headers.FieldAt(i);
        Touch(field.FieldNameStr());
        Touch(field.FieldBodyStr());
    }
    if (headers.HasFrom()) ReadMailboxes(headers.From());
    if (headers.HasTo()) ReadAddresses(headers.To());
    if (headers.HasCc()) ReadAddresses(headers.Cc());
    if (headers.HasBcc()) ReadAddresses(headers.Bcc());
    if (headers.HasSender()) ReadMailbox(headers.Sender());
    if (headers.HasMessageId()) {
        Touch(headers.MessageId().LocalPart());
        Touch(headers.MessageId().Domain());
    }
    if (headers.HasDate()) ReadDate(headers.Date());
    if (headers.HasResentDate()) ReadDate(headers.ResentDate());
    // `NumReceived()` is read once before the loop. `ReceivedAt` is indexed from 1 up to that
    // count inclusive, unlike the 0-based lists elsewhere in this file.
    const int received = headers.NumReceived();
    for (int n = 1; n <= received; ++n) {
        const VqStamp& stamp = headers.ReceivedAt(n);
        Touch(stamp.From());
        Touch(stamp.By());
        Touch(stamp.Via());
        Touch(stamp.With());
        Touch(stamp.Id());
        ReadDate(stamp.Date());
        // The stamp's `For` text is parsed again as a mailbox of its own, with no parent. Its
        // parts then go through the same reads as header mailboxes.
        VqMailbox mailbox(stamp.For(), nullptr);
        mailbox.Parse();
        ReadMailbox(mailbox);
    }
    if (headers.HasContentType()) {
        VqMediaType& type = headers.ContentType();
        gSink += type.Type() + type.Subtype();
        Touch(type.TypeStr());
        Touch(type.SubtypeStr());
        Touch(type.Boundary());
        Touch(type.Name());
        for (int i = 0; i < type.NumParameters(); ++i) {
            Touch(type.ParameterAt(i).Attribute());
            Touch(type.ParameterAt(i).Value());
        }
    }
}

// Recurses into every body part and into an embedded message. The nesting depth therefore follows
// the input alone.
void ReadEntity(VqEntity& entity) {
    ReadHeaders(entity.Headers());
    VqBody& body = entity.Body();
    Touch(body.Preamble());
    Touch(body.Epilogue());
    for (int i = 0; i < body.NumBodyParts(); ++i) ReadEntity(body.BodyPartAt(i));
    if (VqMessage* embedded = body.Message()) ReadEntity(*embedded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is passed with its explicit size, so zero bytes inside it are kept rather than
    // ending the string.
    VqMessage message(
        VqString(reinterpret_cast<const char*>(data), static_cast<VqString::size_type>(size)),
        nullptr);
    message.Parse();
    ReadEntity(message);

    // Change what a gateway-like user would change, re-assemble, and parse the result again.
    VqHeaders& headers = message.Headers();
    // The length check keeps `MailboxAt(0)` off an empty `From` list.
    if (headers.HasFrom() && headers.From().NumMailboxes() > 0)
        headers.From().MailboxAt(0).SetLocalPart("changed");
    if (headers.HasDate()) headers.Date().SetYear(2001);
    headers.Subject().FromString("re-assembled");
    // `Assemble` must run before `AsString` so the three changes reach the text. That text is
    // parsed as a fresh message and every value is read again.
    message.Assemble();
    VqMessage again(message.AsString(), nullptr);
    again.Parse();
    ReadEntity(again);
    // libFuzzer takes a return value of 0 as an accepted input.
    return 0;
}
