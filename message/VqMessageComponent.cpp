#include "message/VqMessageComponent.h"

VqMessageComponent::VqMessageComponent() = default;

VqMessageComponent::VqMessageComponent(const VqString& str, VqMessageComponent* parent)
    : string_(str), parent_(parent)
{
}

VqMessageComponent::VqMessageComponent(const VqMessageComponent& other)
    : string_(other.string_),
      isModified_(other.isModified_),
      classId_(other.classId_),
      className_(other.className_)
{
}

VqMessageComponent& VqMessageComponent::operator=(const VqMessageComponent& other)
{
    if (this != &other) {
        string_ = other.string_;
        isModified_ = other.isModified_;
    }
    return *this;
}

VqMessageComponent::~VqMessageComponent() = default;

void VqMessageComponent::PrintDebugInfo(std::ostream&, int) const {}

void VqMessageComponent::CheckInvariants() const {}

void VqMessageComponent::FromString(const VqString& str)
{
    string_ = str;
    isModified_ = false;
    if (parent_ != nullptr)
        parent_->SetModified();
}

void VqMessageComponent::FromString(const char* str)
{
    string_ = str;
    if (parent_ != nullptr)
        parent_->SetModified();
}

void VqMessageComponent::SetModified()
{
    for (VqMessageComponent* c = this; c != nullptr; c = c->parent_)
        c->isModified_ = true;
}
