// The parse benchmark's work done by GMime 3: parse, From/To/Cc mailboxes, Message-ID, Date and
// the mailbox of every Received "for" clause (GMime has no Received model, so the clause is cut
// out by the harness and parsed as an address list).

#include <gmime/gmime.h>

#include <string>

#include "bench/parse_harness.h"

namespace {

// Counts mailboxes in a GMime address list and recurses into group members; a null list counts
// zero. A mailbox counts only with an '@' after position 0 and a character after it: "a@b" (at is
// 1, addr[2] is 'b') counts, but "a@" does not.
size_t CountMailboxes(InternetAddressList* list) {
    if (!list) return 0;
    size_t found = 0;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            found +=
                CountMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            InternetAddressMailbox* mailbox = INTERNET_ADDRESS_MAILBOX(address);
            const char* addr = internet_address_mailbox_get_addr(mailbox);
            // Local part and domain: the address split at its '@'.
            if (addr && mailbox->at > 0 && addr[mailbox->at + 1] != '\0') ++found;
        }
    }
    return found;
}

// The stream and the parser are released as soon as they have been handed on, so the message is
// the only object this function must release later.
size_t Extract(std::string_view text) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_object_unref(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    // A message that fails to parse contributes no values.
    if (!message) return 0;

    size_t found = CountMailboxes(g_mime_message_get_from(message)) +
                   CountMailboxes(g_mime_message_get_to(message)) +
                   CountMailboxes(g_mime_message_get_cc(message));
    // Message-ID counts when it is non-empty, and Date counts when it converts to a nonzero Unix
    // time.
    if (const char* id = g_mime_message_get_message_id(message); id && *id) ++found;
    if (GDateTime* date = g_mime_message_get_date(message)) found += g_date_time_to_unix(date) != 0;

    // Walks every header so that each Received stamp contributes its own "for" mailbox. ForClause
    // cuts the clause out, and it is parsed as an address list.
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = g_mime_header_list_get_count(headers);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(header), "Received") != 0) continue;
        const char* value = g_mime_header_get_value(header);
        if (!value) continue;
        const std::string clause(ParseHarness::ForClause(value));
        if (clause.empty()) continue;
        // The parsed list is owned here and is released after counting.
        if (InternetAddressList* list = internet_address_list_parse(nullptr, clause.c_str())) {
            found += CountMailboxes(list);
            g_object_unref(list);
        }
    }
    g_object_unref(message);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    g_mime_init();
    const int rc = ParseHarness::Run("gmime", Extract, argc, argv);
    g_mime_shutdown();
    return rc;
}
