// VqMessageComponent: the abstract base of every parsed part of a message (entity, header block,
// field, field body, address, body, ...). Each component keeps the text it was parsed from,
// knows its owner (parent) and can re-parse its text or re-assemble it after a change.
//
// Components are not thread-safe: one message tree is built and read by one thread. A component
// owns its children and deletes them; copies (copy constructor, Clone, assignment) are deep and
// start without a parent. Parse never fails and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>

#include "message/VqString.h"

class VqMessageComponent {
public:
    enum ClassIdValue : int {
        kCidAddress = 1,
        kCidAddressList = 2,
        kCidBody = 3,
        kCidBodyPart = 4,
        kCidDispositionType = 5,
        kCidMechanism = 6,
        kCidMediaType = 7,
        kCidParameter = 8,
        kCidDateTime = 9,
        kCidEntity = 10,
        kCidField = 11,
        kCidFieldBody = 12,
        kCidGroup = 13,
        kCidHeaders = 14,
        kCidMailbox = 15,
        kCidMailboxList = 16,
        kCidMessage = 17,
        kCidMessageComponent = 18,
        kCidMsgId = 19,
        kCidStamp = 20,
        kCidText = 21,
        kCidEncodedWord = 22,
    };

    VqMessageComponent();
    VqMessageComponent(const VqString& str, VqMessageComponent* parent);
    VqMessageComponent(const VqMessageComponent& other);
    VqMessageComponent& operator=(const VqMessageComponent& other);
    virtual ~VqMessageComponent();

    // Components come from VqBlockPool: a parse builds and later frees a whole tree of them.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

    virtual void Parse() = 0;
    virtual void Assemble() = 0;
    // A new deep copy without parent; the caller owns it.
    virtual VqMessageComponent* Clone() const = 0;
    virtual void PrintDebugInfo(std::ostream& out, int depth = 0) const;
    virtual void CheckInvariants() const;

    // Sets the text and clears the modified flag; the ancestors become modified.
    void FromString(const VqString& str);
    // Sets the text; the ancestors become modified.
    void FromString(const char* str);
    const VqString& AsString() const { return string_; }

    bool IsModified() const { return isModified_; }
    // Marks this component and every ancestor modified (their texts are stale).
    void SetModified();
    VqMessageComponent* Parent() const { return parent_; }
    void SetParent(VqMessageComponent* parent) { parent_ = parent; }
    int ClassId() const { return classId_; }
    const char* ClassName() const { return className_; }
    std::uintptr_t ObjectId() const { return reinterpret_cast<std::uintptr_t>(this); }

protected:
    void SetClass(int id, const char* name) {
        classId_ = id;
        className_ = name;
    }
    // Sets another component's text without touching any modified flag: used by parsers that
    // hand a piece of their own text to a child.
    static void SetText(VqMessageComponent& c, const VqString& str) { c.string_ = str; }

    VqString string_;
    bool isModified_ = false;
    VqMessageComponent* parent_ = nullptr;
    int classId_ = kCidMessageComponent;
    const char* className_ = "VqMessageComponent";
};
