/*
 * Parses and rebuilds an RFC 822 group: the phrase before ':' becomes the group name, and the
 * tokens after it go to an owned VqMailboxList, which parses them itself. mailboxList_ is non-null
 * from construction on, and Parse replaces it only with a list that was made. Assemble writes the
 * name, ':', the list and ';'.
 */
#include "message/VqGroup.h"

#include <new>

#include "message/VqMailboxList.h"
#include "message/VqRfc822Tokenizer.h"
#include "message/VqSharedEmpty.h"
#include "message/VqTokenString.h"

VqGroup::VqGroup() : mailboxList_(new VqMailboxList(VqSharedEmpty(), this)) {
    SetClass(kCidGroup, "VqGroup");
}

VqGroup::VqGroup(const VqString& str, VqMessageComponent* parent)
    : VqAddress(str, parent), mailboxList_(new VqMailboxList(VqSharedEmpty(), this)) {
    SetClass(kCidGroup, "VqGroup");
}

VqGroup::VqGroup(const VqGroup& other)
    : VqAddress(other),
      mailboxList_(new VqMailboxList(*other.mailboxList_)),
      groupName_(other.groupName_) {
    mailboxList_->SetParent(this);
}

VqGroup& VqGroup::operator=(const VqGroup& other) {
    if (this != &other) {
        VqAddress::operator=(other);
        *mailboxList_ = *other.mailboxList_;
        groupName_ = other.groupName_;
    }
    return *this;
}

VqGroup::~VqGroup() {
    delete mailboxList_;
}

VqGroup* VqGroup::NewGroup(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqGroup(str, parent);
}

VqMessageComponent* VqGroup::Clone() const {
    return new VqGroup(*this);
}

void VqGroup::SetGroupName(const VqString& name) {
    groupName_ = name;
    SetModified();
}

// RFC 822 section 6.1: phrase ":" [#mailbox] ";". Without the ';' the rest of the text after
// the ':' is the mailbox list, so no address is lost.
void VqGroup::Parse() {
    isModified_ = false;
    groupName_ = VqSharedEmpty();
    VqRfc822Tokenizer tkzr(string_);
    int type = tkzr.Type();
    // Atoms and quoted strings before ':' are joined with single spaces, so "My  Team: a@x;" gives
    // the name "My Team"; other token types are dropped.
    for (; type != VqTokenizer::kNull && type != VqTokenizer::kError; type = ++tkzr) {
        if (tkzr.IsSpecial(':')) break;
        if (type == VqTokenizer::kAtom || type == VqTokenizer::kQuotedString) {
            if (!groupName_.empty()) groupName_.append(" ");
            groupName_.append(tkzr.Token());
        }
    }
    VqTokenString list(string_);
    if (tkzr.IsSpecial(':')) {
        ++tkzr;
        list.SetFirst(tkzr);
        while (tkzr.Type() != VqTokenizer::kNull && tkzr.Type() != VqTokenizer::kError &&
               !tkzr.IsSpecial(';'))
            ++tkzr;
        list.ExtendTo(tkzr);
    }
    VqMailboxList* fresh = VqMailboxList::NewMailboxList(list.Tokens(), this);
    // If the new list cannot be made, the old one is emptied instead, so no stale mailbox survives
    // a reparse.
    if (fresh != nullptr) {
        delete mailboxList_;
        mailboxList_ = fresh;
        mailboxList_->Parse();
    } else {
        mailboxList_->DeleteAllMailboxes();
    }
    // Validity rests on the name alone; a group with no mailboxes is still valid.
    isValid_ = !groupName_.empty();
}

void VqGroup::Assemble() {
    if (!isModified_) return;
    // A nameless group assembles to empty text and is marked invalid.
    if (groupName_.empty()) {
        isValid_ = false;
        string_ = VqSharedEmpty();
        isModified_ = false;
        return;
    }
    mailboxList_->Assemble();
    VqString text(groupName_);
    text.append(":");
    text.append(mailboxList_->AsString());
    text.append(";");
    string_ = text;
    isModified_ = false;
}
