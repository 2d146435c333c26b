#include "message/VqMailboxList.h"

#include <new>

#include "message/VqMailboxListParser.h"

VqMailboxList::VqMailboxList() { SetClass(kCidMailboxList, "VqMailboxList"); }

VqMailboxList::VqMailboxList(const VqString& str, VqMessageComponent* parent) : VqFieldBody(str, parent)
{
    SetClass(kCidMailboxList, "VqMailboxList");
}

VqMailboxList::VqMailboxList(const VqMailboxList& other) : VqFieldBody(other) { CopyFrom(other); }

VqMailboxList& VqMailboxList::operator=(const VqMailboxList& other)
{
    if (this != &other) {
        VqFieldBody::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

VqMailboxList::~VqMailboxList() = default;

void VqMailboxList::CopyFrom(const VqMailboxList& other)
{
    mailboxes_.DeleteAll();
    for (int i = 0; i < other.NumMailboxes(); ++i)
        Append(static_cast<VqMailbox*>(other.MailboxAt(i).Clone()));
}

VqMailboxList* VqMailboxList::NewMailboxList(const VqString& str, VqMessageComponent* parent)
{
    return new (std::nothrow) VqMailboxList(str, parent);
}

VqMessageComponent* VqMailboxList::Clone() const { return new VqMailboxList(*this); }

void VqMailboxList::Append(VqMailbox* item)
{
    if (item == nullptr)
        return;
    if (mailboxes_.Append(item))
        item->SetParent(this);
    else
        delete item;
}

void VqMailboxList::AddMailbox(VqMailbox* item)
{
    Append(item);
    SetModified();
}

VqMailbox* VqMailboxList::RemoveMailboxAt(int i)
{
    VqMailbox* item = mailboxes_.Remove(i);
    item->SetParent(nullptr);
    SetModified();
    return item;
}

void VqMailboxList::DeleteAllMailboxes()
{
    mailboxes_.DeleteAll();
    SetModified();
}

void VqMailboxList::Assemble()
{
    if (!isModified_)
        return;
    VqString text;
    for (int i = 0; i < NumMailboxes(); ++i) {
        VqMailbox& item = MailboxAt(i);
        item.Assemble();
        if (i > 0)
            text.append(doFolding_ ? ",\n  " : ", ");
        text.append(item.AsString());
    }
    string_ = text;
    isModified_ = false;
}

void VqMailboxList::Parse()
{
    isModified_ = false;
    mailboxes_.DeleteAll();
    VqMailboxListParser parser(string_);
    for (; !parser.IsEnd(); parser.NextMailbox()) {
        if (!parser.IsMailbox())
            continue;
        VqMailbox* mailbox = VqMailbox::NewMailbox(parser.AddrString(), this);
        if (mailbox == nullptr)
            continue;
        mailbox->Parse();
        Append(mailbox);
    }
}
