/*
 * Constructors register the class id and name with SetClass; copy, assignment and destruction are
 * the default member-wise ones.
 */
#include "message/VqFieldBody.h"

VqFieldBody::VqFieldBody() {
    SetClass(kCidFieldBody, "VqFieldBody");
}

VqFieldBody::VqFieldBody(const VqString& str, VqMessageComponent* parent)
    : VqMessageComponent(str, parent) {
    SetClass(kCidFieldBody, "VqFieldBody");
}

VqFieldBody::VqFieldBody(const VqFieldBody& other) = default;

VqFieldBody& VqFieldBody::operator=(const VqFieldBody& other) = default;

VqFieldBody::~VqFieldBody() = default;
