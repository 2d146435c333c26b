/*
 * Holds the mailboxes of a list field body and converts between them and the body's text. Parse
 * empties the list and rebuilds it from string_, adding one parsed VqMailbox for each element that
 * VqMailboxListParser reports as a mailbox. Assemble joins the mailboxes' text back into string_
 * after an add, remove or delete has marked the list modified.
 */
#include "message/VqMailboxList.h"

#include <new>

#include "message/VqMailboxListParser.h"

VqMailboxList::VqMailboxList() {
    SetClass(kCidMailboxList, "VqMailboxList");
}

VqMailboxList::VqMailboxList(const VqString& str, VqMessageComponent* parent)
    : VqFieldBody(str, parent) {
    SetClass(kCidMailboxList, "VqMailboxList");
}

VqMailboxList::VqMailboxList(const VqMailboxList& other) : VqFieldBody(other) {
    mailboxes_.CopyFrom(other.mailboxes_);
}

VqMailboxList& VqMailboxList::operator=(const VqMailboxList& other) {
    if (this != &other) {
        VqFieldBody::operator=(other);
        mailboxes_.CopyFrom(other.mailboxes_);
    }
    return *this;
}

VqMailboxList::~VqMailboxList() = default;

VqMailboxList* VqMailboxList::NewMailboxList(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqMailboxList(str, parent);
}

VqMessageComponent* VqMailboxList::Clone() const {
    return new VqMailboxList(*this);
}

void VqMailboxList::AddMailbox(VqMailbox* item) {
    mailboxes_.Append(item);
    SetModified();
}

VqMailbox* VqMailboxList::RemoveMailboxAt(int i) {
    VqMailbox* item = mailboxes_.Remove(i);
    SetModified();
    return item;
}

void VqMailboxList::DeleteAllMailboxes() {
    mailboxes_.DeleteAll();
    SetModified();
}

void VqMailboxList::Assemble() {
    if (!isModified_) return;
    VqString text;
    // The separator is ", ", or ",\n  " when folding is on, which puts each mailbox after the
    // first on its own indented line.
    mailboxes_.AssembleInto(text, doFolding_ ? ",\n  " : ", ", false);
    string_ = text;
    isModified_ = false;
}

void VqMailboxList::Parse() {
    isModified_ = false;
    // Emptied first so that parsing again does not add to the mailboxes of an earlier parse.
    mailboxes_.DeleteAll();
    VqMailboxListParser parser(string_);
    for (; !parser.IsEnd(); parser.NextMailbox()) {
        // Elements that are not mailboxes, such as null ones, add nothing.
        if (!parser.IsMailbox()) continue;
        VqMailbox* mailbox = VqMailbox::NewMailbox(parser.AddrString(), this);
        // A mailbox that cannot be allocated is skipped and parsing goes on with the next element.
        if (mailbox == nullptr) continue;
        mailbox->Parse();
        mailboxes_.Append(mailbox);
    }
}
