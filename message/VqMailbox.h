// VqMailbox: one RFC 822 mailbox: display name (as written, decoded from RFC 2047 encoded words,
// and its character set), source route, local part and domain. Parsing is lenient: whatever is
// missing stays empty and the mailbox is not valid. The gateway reads LocalPart and Domain.
// Same threading rules as VqMessageComponent.
#pragma once

#include "message/VqAddress.h"

class VqMailbox : public VqAddress {
public:
    VqMailbox();
    VqMailbox(const VqString& str, VqMessageComponent* parent = nullptr);
    VqMailbox(const VqMailbox& other);
    VqMailbox& operator=(const VqMailbox& other);
    ~VqMailbox() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqMailbox* NewMailbox(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    const VqString& FullName() const { return fullName_; }
    const VqString& Route() const { return route_; }
    const VqString& LocalPart() const { return localPart_; }
    const VqString& Domain() const { return domain_; }
    void SetRoute(const VqString& route);
    void SetLocalPart(const VqString& localPart);
    void SetDomain(const VqString& domain);

    // Stores the name as written and decodes its encoded words.
    void SetFullName(const VqString& name);
    // Stores a decoded name in a character set; encoding 'Q' or 'B' (either case) writes it as
    // one RFC 2047 encoded word (never folded), anything else writes it as it stands.
    void SetFullName(const VqString& name, const VqString& charset, int encoding);
    // Gives the decoded name and its character set (empty when plain US-ASCII).
    void GetFullName(VqString& name, VqString& charset) const;

private:
    void DecodeFullName();

    VqString fullName_;
    VqString fullNameDecoded_;
    VqString fullNameCharset_;
    VqString route_;
    VqString localPart_;
    VqString domain_;
};
