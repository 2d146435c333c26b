#include "message/VqAddressList.h"

#include <new>

#include "message/VqAddressListParser.h"
#include "message/VqGroup.h"
#include "message/VqMailbox.h"

VqAddressList::VqAddressList() { SetClass(kCidAddressList, "VqAddressList"); }

VqAddressList::VqAddressList(const VqString& str, VqMessageComponent* parent) : VqFieldBody(str, parent)
{
    SetClass(kCidAddressList, "VqAddressList");
}

VqAddressList::VqAddressList(const VqAddressList& other) : VqFieldBody(other) { CopyFrom(other); }

VqAddressList& VqAddressList::operator=(const VqAddressList& other)
{
    if (this != &other) {
        VqFieldBody::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

VqAddressList::~VqAddressList() = default;

void VqAddressList::CopyFrom(const VqAddressList& other)
{
    addresses_.DeleteAll();
    for (int i = 0; i < other.NumAddresses(); ++i)
        Append(static_cast<VqAddress*>(other.AddressAt(i).Clone()));
}

VqAddressList* VqAddressList::NewAddressList(const VqString& str, VqMessageComponent* parent)
{
    return new (std::nothrow) VqAddressList(str, parent);
}

VqMessageComponent* VqAddressList::Clone() const { return new VqAddressList(*this); }

void VqAddressList::Append(VqAddress* item)
{
    if (item == nullptr)
        return;
    if (addresses_.Append(item))
        item->SetParent(this);
    else
        delete item;
}

void VqAddressList::AddAddress(VqAddress* item)
{
    Append(item);
    SetModified();
}

VqAddress* VqAddressList::RemoveAddressAt(int i)
{
    VqAddress* item = addresses_.Remove(i);
    item->SetParent(nullptr);
    SetModified();
    return item;
}

void VqAddressList::DeleteAllAddresses()
{
    addresses_.DeleteAll();
    SetModified();
}

void VqAddressList::Assemble()
{
    if (!isModified_)
        return;
    VqString text;
    for (int i = 0; i < NumAddresses(); ++i) {
        VqAddress& item = AddressAt(i);
        item.Assemble();
        if (i > 0)
            text.append(doFolding_ ? ",\n " : ", ");
        text.append(item.AsString());
    }
    string_ = text;
    isModified_ = false;
}

void VqAddressList::Parse()
{
    isModified_ = false;
    addresses_.DeleteAll();
    VqAddressListParser parser(string_);
    for (; !parser.IsEnd(); parser.NextAddress()) {
        VqAddress* address = nullptr;
        if (parser.IsGroup())
            address = VqGroup::NewGroup(parser.AddrString(), this);
        else if (parser.IsMailbox())
            address = VqMailbox::NewMailbox(parser.AddrString(), this);
        if (address == nullptr)
            continue;
        address->Parse();
        Append(address);
    }
}
