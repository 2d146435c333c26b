// The parse benchmark's work done by mimetic: parse, From/To/Cc mailboxes, Message-ID, Date and
// the mailbox of every Received "for" clause (mimetic has no Received model, so the clause is cut
// out by the harness and parsed as a mailbox).

#include <mimetic/mimetic.h>
#include <mimetic/rfc822/datetime.h>

#include <string>

#include "bench/parse_harness.h"

namespace {

size_t Valid(const mimetic::Mailbox& mailbox) {
    return !mailbox.mailbox().empty() && !mailbox.domain().empty();
}

size_t Count(const mimetic::AddressList& list) {
    size_t found = 0;
    for (const mimetic::Address& address : list) {
        if (address.isGroup()) {
            for (const mimetic::Mailbox& mailbox : address.group()) found += Valid(mailbox);
        } else {
            found += Valid(address.mailbox());
        }
    }
    return found;
}

size_t Extract(std::string_view text) {
    mimetic::MimeEntity entity(text.begin(), text.end());
    const mimetic::Header& header = entity.header();
    size_t found = 0;
    if (header.hasField("From"))
        for (const mimetic::Mailbox& mailbox : header.from()) found += Valid(mailbox);
    if (header.hasField("To")) found += Count(header.to());
    if (header.hasField("Cc")) found += Count(header.cc());
    if (header.hasField("Message-ID")) found += !header.messageid().str().empty();
    if (header.hasField("Date"))
        found += mimetic::DateTime(header.field("Date").value()).year() != 0;
    for (const mimetic::Field& field : header) {
        if (field.name() != "Received") continue;  // istring: compared ignoring case
        const std::string value = field.value();
        const std::string_view clause = ParseHarness::ForClause(value);
        if (!clause.empty()) found += Valid(mimetic::Mailbox(std::string(clause)));
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    return ParseHarness::Run("mimetic", Extract, argc, argv);
}
