// VqMailboxList: the body of From and Resent-From: a list of mailboxes. MailboxAt and
// RemoveMailboxAt throw VqBoundsException for an index outside 0 .. NumMailboxes() - 1.
// Same threading rules as VqMessageComponent.
#pragma once

#include "message/VqComponentList.h"
#include "message/VqFieldBody.h"
#include "message/VqMailbox.h"

class VqMailboxList : public VqFieldBody {
public:
    VqMailboxList();
    VqMailboxList(const VqString& str, VqMessageComponent* parent = nullptr);
    VqMailboxList(const VqMailboxList& other);
    VqMailboxList& operator=(const VqMailboxList& other);
    ~VqMailboxList() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqMailboxList* NewMailboxList(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    int NumMailboxes() const { return mailboxes_.Count(); }
    VqMailbox& MailboxAt(int i) const { return mailboxes_.At(i); }
    // Takes ownership and marks the list modified.
    void AddMailbox(VqMailbox* mailbox);
    // Returns the mailbox, no longer owned and without parent.
    VqMailbox* RemoveMailboxAt(int i);
    void DeleteAllMailboxes();

private:
    VqComponentList<VqMailbox> mailboxes_{this, 10};
};
