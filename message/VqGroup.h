// VqGroup: an RFC 822 group, "name: mailbox, mailbox;", with its own mailbox list (owned).
// Same threading rules as VqMessageComponent.
#pragma once

#include "message/VqAddress.h"

class VqMailboxList;

class VqGroup : public VqAddress {
public:
    VqGroup();
    VqGroup(const VqString& str, VqMessageComponent* parent = nullptr);
    VqGroup(const VqGroup& other);
    VqGroup& operator=(const VqGroup& other);
    ~VqGroup() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqGroup* NewGroup(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    const VqString& GroupName() const { return groupName_; }
    void SetGroupName(const VqString& name);
    VqMailboxList& MailboxList() const { return *mailboxList_; }

private:
    VqMailboxList* mailboxList_;
    VqString groupName_;
};
