// VqAddressList: the body of To, Cc, Bcc, Reply-To and their Resent- forms: a list of
// addresses, each a VqMailbox or a VqGroup (check IsMailbox/IsGroup). AddressAt and
// RemoveAddressAt throw VqBoundsException for an index outside 0 .. NumAddresses() - 1.
// Same threading rules as VqMessageComponent.
#pragma once

#include "message/VqAddress.h"
#include "message/VqComponentList.h"
#include "message/VqFieldBody.h"

class VqAddressList : public VqFieldBody {
public:
    VqAddressList();
    VqAddressList(const VqString& str, VqMessageComponent* parent = nullptr);
    VqAddressList(const VqAddressList& other);
    VqAddressList& operator=(const VqAddressList& other);
    ~VqAddressList() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqAddressList* NewAddressList(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    int NumAddresses() const { return addresses_.Count(); }
    VqAddress& AddressAt(int i) const { return addresses_.At(i); }
    // Takes ownership and marks the list modified.
    void AddAddress(VqAddress* address);
    // Returns the address, no longer owned and without parent.
    VqAddress* RemoveAddressAt(int i);
    void DeleteAllAddresses();

private:
    VqComponentList<VqAddress> addresses_{this, 10};
};
