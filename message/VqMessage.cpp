/*
 * Builds, copies and clones whole messages as entity components tagged with the message class id;
 * parsing and assembling come from VqEntity.
 */
#include "message/VqMessage.h"

#include <new>

VqMessage::VqMessage() {
    SetClass(kCidMessage, "VqMessage");
}

VqMessage::VqMessage(const VqString& str, VqMessageComponent* parent) : VqEntity(str, parent) {
    SetClass(kCidMessage, "VqMessage");
}

// Defaulted: all copying is done by VqEntity.
VqMessage::VqMessage(const VqMessage& other) = default;

VqMessage& VqMessage::operator=(const VqMessage& other) = default;

VqMessage::~VqMessage() = default;

VqMessage* VqMessage::NewMessage(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqMessage(str, parent);
}

VqMessageComponent* VqMessage::Clone() const {
    return new VqMessage(*this);
}
