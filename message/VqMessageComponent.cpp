/*
 * Implements the shared base of the message components: allocation from the block pool, the text
 * with its modified flag, and the parent link that SetModified climbs. Copying takes the text, the
 * flag and the class tags but never the parent, so a copy begins detached. Assignment copies only
 * text and flag, keeping the target's own parent and class.
 */
#include "message/VqMessageComponent.h"

#include "message/VqBlockPool.h"

void* VqMessageComponent::operator new(std::size_t size) {
    // A null block from the pool becomes std::bad_alloc, as with a plain new.
    void* block = VqBlockPool::Allocate(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* VqMessageComponent::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return VqBlockPool::Allocate(size);
}

void VqMessageComponent::operator delete(void* block, std::size_t size) noexcept {
    // The block goes back to the pool together with the size it was allocated with.
    VqBlockPool::Free(block, size);
}

// Only called when a constructor throws after the nothrow form: the size is not known here, and
// every pooled block is a plain allocation, so it goes straight back to the allocator.
void VqMessageComponent::operator delete(void* block, const std::nothrow_t&) noexcept {
    ::operator delete(block);
}

VqMessageComponent::VqMessageComponent() = default;

VqMessageComponent::VqMessageComponent(const VqString& str, VqMessageComponent* parent)
    : string_(str), parent_(parent) {}

VqMessageComponent::VqMessageComponent(const VqMessageComponent& other)
    : string_(other.string_),
      isModified_(other.isModified_),
      classId_(other.classId_),
      className_(other.className_) {}

VqMessageComponent& VqMessageComponent::operator=(const VqMessageComponent& other) {
    // Only the text and the flag are copied; the parent and class tags stay those of the target.
    if (this != &other) {
        string_ = other.string_;
        isModified_ = other.isModified_;
    }
    return *this;
}

VqMessageComponent::~VqMessageComponent() = default;

void VqMessageComponent::PrintDebugInfo(std::ostream&, int) const {}

void VqMessageComponent::CheckInvariants() const {}

// Unlike the const char* overload, this one clears the flag, while every ancestor is still marked
// modified.
void VqMessageComponent::FromString(const VqString& str) {
    string_ = str;
    isModified_ = false;
    if (parent_ != nullptr) parent_->SetModified();
}

// This overload leaves isModified_ as it was.
void VqMessageComponent::FromString(const char* str) {
    string_ = str;
    if (parent_ != nullptr) parent_->SetModified();
}

void VqMessageComponent::SetModified() {
    // For a parameter under a media type under a field, one walk marks all three, and every
    // component above them, modified.
    for (VqMessageComponent* c = this; c != nullptr; c = c->parent_) c->isModified_ = true;
}
