/*
 * Builds body parts: both constructors tag the object with the body-part class id, copying is
 * member-wise through the entity, and the factory and Clone allocate new parts.
 */
#include "message/VqBodyPart.h"

#include <new>

VqBodyPart::VqBodyPart() {
    SetClass(kCidBodyPart, "VqBodyPart");
}

VqBodyPart::VqBodyPart(const VqString& str, VqMessageComponent* parent) : VqEntity(str, parent) {
    SetClass(kCidBodyPart, "VqBodyPart");
}

VqBodyPart::VqBodyPart(const VqBodyPart& other) = default;

VqBodyPart& VqBodyPart::operator=(const VqBodyPart& other) = default;

VqBodyPart::~VqBodyPart() = default;

VqBodyPart* VqBodyPart::NewBodyPart(const VqString& str, VqMessageComponent* parent) {
    // The nothrow form turns an allocation failure into a null return.
    return new (std::nothrow) VqBodyPart(str, parent);
}

VqMessageComponent* VqBodyPart::Clone() const {
    // Plain new here, so unlike NewBodyPart a failed allocation throws std::bad_alloc.
    return new VqBodyPart(*this);
}
