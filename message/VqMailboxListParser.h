// VqMailboxListParser: cuts an RFC 822 mailbox list into its mailboxes, as VqAddressListParser
// does but without groups: every element is a mailbox (or null, or the end).
#pragma once

#include "message/VqAddressListParser.h"

class VqMailboxListParser : public VqAddressListParser {
public:
    explicit VqMailboxListParser(const VqString& text);
    ~VqMailboxListParser() override;

    int NextMailbox() { return NextAddress(); }
};
