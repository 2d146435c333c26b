// VqAddress: the abstract base of the two kinds of RFC 822 address, a mailbox and a group. An
// address that could not be parsed (no local part or no domain; a group without name) stays in
// its list with IsValid() false. Same threading rules as VqMessageComponent.
#pragma once

#include "message/VqFieldBody.h"

class VqAddress : public VqFieldBody {
public:
    VqAddress();
    VqAddress(const VqString& str, VqMessageComponent* parent);
    VqAddress(const VqAddress& other);
    VqAddress& operator=(const VqAddress& other);
    ~VqAddress() override;

    bool IsValid() const { return isValid_; }
    bool IsMailbox() const { return classId_ == kCidMailbox; }
    bool IsGroup() const { return classId_ == kCidGroup; }

protected:
    bool isValid_ = false;
};
