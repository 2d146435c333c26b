// The parse benchmark's work done by our message model, as the gateway reads a downloaded
// message: parse, From/To/Cc mailboxes, Message-ID, Date and each Received stamp's "for" clause
// parsed as a mailbox.

#include "bench/parse_harness.h"
#include "message/VqAddressList.h"
#include "message/VqDateTime.h"
#include "message/VqGroup.h"
#include "message/VqHeaders.h"
#include "message/VqMailbox.h"
#include "message/VqMailboxList.h"
#include "message/VqMessage.h"
#include "message/VqMsgId.h"
#include "message/VqStamp.h"

namespace {

// Counts the valid mailboxes in a mailbox list by index.
size_t Count(VqMailboxList& list) {
    size_t found = 0;
    for (int i = 0; i < list.NumMailboxes(); ++i) found += list.MailboxAt(i).IsValid();
    return found;
}

// A group adds its valid members, and any other address adds one when valid.
size_t Count(VqAddressList& list) {
    size_t found = 0;
    for (int i = 0; i < list.NumAddresses(); ++i) {
        VqAddress& address = list.AddressAt(i);
        found += address.IsGroup() ? Count(static_cast<VqGroup&>(address).MailboxList())
                                   : address.IsValid();
    }
    return found;
}

// Only the fields that the headers report as present are read, so absent fields add nothing.
size_t Extract(std::string_view text) {
    VqMessage message(VqString(text.data(), static_cast<VqString::size_type>(text.size())),
                      nullptr);
    message.Parse();
    VqHeaders& headers = message.Headers();
    size_t found = 0;
    if (headers.HasFrom()) found += Count(headers.From());
    if (headers.HasTo()) found += Count(headers.To());
    if (headers.HasCc()) found += Count(headers.Cc());
    if (headers.HasMessageId()) found += !headers.MessageId().LocalPart().empty();
    if (headers.HasDate()) found += headers.Date().Year() != 1970;
    // Received stamps are indexed from 1 to NumReceived inclusive. Each stamp's For() text is
    // parsed as a mailbox and counts only when it is valid.
    const int received = headers.NumReceived();
    for (int n = 1; n <= received; ++n) {
        VqMailbox mailbox(headers.ReceivedAt(n).For(), nullptr);
        mailbox.Parse();
        found += mailbox.IsValid();
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    return ParseHarness::Run("ours", Extract, argc, argv);
}
