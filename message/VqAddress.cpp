/*
 * Constructors and copy operations of the address base class: each constructor sets the class id
 * and name, and copying, assignment and destruction use the member-wise defaults.
 */
#include "message/VqAddress.h"

VqAddress::VqAddress() {
    SetClass(kCidAddress, "VqAddress");
}

VqAddress::VqAddress(const VqString& str, VqMessageComponent* parent) : VqFieldBody(str, parent) {
    SetClass(kCidAddress, "VqAddress");
}

VqAddress::VqAddress(const VqAddress& other) = default;

VqAddress& VqAddress::operator=(const VqAddress& other) = default;

VqAddress::~VqAddress() = default;
