// VqBody: the body of a message or body part. For a multipart entity it holds the body parts
// (with preamble and epilogue); for a message/... entity it holds the embedded message; for
// anything else only its text. Owned by its entity; same threading rules as VqMessageComponent.
// BodyPartAt and RemoveBodyPartAt throw VqBoundsException for an index out of range.
#pragma once

#include "message/VqComponentList.h"
#include "message/VqMessageComponent.h"

class VqBodyPart;
class VqMessage;

class VqBody : public VqMessageComponent {
public:
    // Bodies nested deeper than this (multiparts in multiparts, messages in messages) are kept
    // as text and not split further, so hostile mail cannot exhaust the stack.
    static constexpr int kMaxNestingDepth = 64;

    VqBody();
    VqBody(const VqString& str, VqMessageComponent* parent = nullptr);
    VqBody(const VqBody& other);
    VqBody& operator=(const VqBody& other);
    ~VqBody() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqBody* NewBody(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    int NumBodyParts() const { return parts_.Count(); }
    VqBodyPart& BodyPartAt(int i) const { return parts_.At(i); }
    // Takes ownership and marks the body modified.
    void AddBodyPart(VqBodyPart* part);
    // Returns the part, no longer owned and without parent.
    VqBodyPart* RemoveBodyPartAt(int i);
    void DeleteBodyParts();
    // The embedded message of a message/... body, or null.
    VqMessage* Message() const { return message_; }
    const VqString& Preamble() const { return preamble_; }
    const VqString& Epilogue() const { return epilogue_; }

private:
    void CopyFrom(const VqBody& other);
    void SplitMultipart(const VqString& boundary);

    VqString preamble_;
    VqString epilogue_;
    VqComponentList<VqBodyPart> parts_{this, 10};
    VqMessage* message_ = nullptr;
};
