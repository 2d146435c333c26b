/*
 * Holds a header field body as a list of parsed addresses. Parse cuts the text with
 * VqAddressListParser into groups and mailboxes, parses each one and keeps it in the list, which
 * owns it. Assemble joins the addresses back into text, but only when the list was modified.
 * Adding, removing or clearing addresses marks the list modified, so the next Assemble rebuilds
 * the text.
 */
#include "message/VqAddressList.h"

#include <new>

#include "message/VqAddressListParser.h"
#include "message/VqGroup.h"
#include "message/VqMailbox.h"

VqAddressList::VqAddressList() {
    SetClass(kCidAddressList, "VqAddressList");
}

VqAddressList::VqAddressList(const VqString& str, VqMessageComponent* parent)
    : VqFieldBody(str, parent) {
    SetClass(kCidAddressList, "VqAddressList");
}

VqAddressList::VqAddressList(const VqAddressList& other) : VqFieldBody(other) {
    addresses_.CopyFrom(other.addresses_);
}

VqAddressList& VqAddressList::operator=(const VqAddressList& other) {
    if (this != &other) {
        VqFieldBody::operator=(other);
        addresses_.CopyFrom(other.addresses_);
    }
    return *this;
}

VqAddressList::~VqAddressList() = default;

VqAddressList* VqAddressList::NewAddressList(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqAddressList(str, parent);
}

VqMessageComponent* VqAddressList::Clone() const {
    return new VqAddressList(*this);
}

void VqAddressList::AddAddress(VqAddress* item) {
    addresses_.Append(item);
    SetModified();
}

VqAddress* VqAddressList::RemoveAddressAt(int i) {
    VqAddress* item = addresses_.Remove(i);
    SetModified();
    return item;
}

void VqAddressList::DeleteAllAddresses() {
    addresses_.DeleteAll();
    SetModified();
}

void VqAddressList::Assemble() {
    if (!isModified_) return;
    VqString text;
    // With folding on, each separator breaks the line and indents the next address by one space,
    // as in "a@x,\n b@y".
    addresses_.AssembleInto(text, doFolding_ ? ",\n " : ", ", false);
    string_ = text;
    isModified_ = false;
}

void VqAddressList::Parse() {
    // Clearing the flag first makes the text just parsed count as current; the old addresses are
    // deleted before the new ones are appended.
    isModified_ = false;
    addresses_.DeleteAll();
    VqAddressListParser parser(string_);
    for (; !parser.IsEnd(); parser.NextAddress()) {
        VqAddress* address = nullptr;
        if (parser.IsGroup())
            address = VqGroup::NewGroup(parser.AddrString(), this);
        else if (parser.IsMailbox())
            address = VqMailbox::NewMailbox(parser.AddrString(), this);
        // An element of type kNull, and one whose allocation failed, is skipped rather than kept.
        if (address == nullptr) continue;
        address->Parse();
        addresses_.Append(address);
    }
}
