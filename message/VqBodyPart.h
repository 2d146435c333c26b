// VqBodyPart: one part of a multipart body (an entity with its own header block and body).
// Owned by its VqBody; same threading rules as VqMessageComponent.
#pragma once

#include "message/VqEntity.h"

class VqBodyPart : public VqEntity {
public:
    VqBodyPart();
    VqBodyPart(const VqString& str, VqMessageComponent* parent = nullptr);
    VqBodyPart(const VqBodyPart& other);
    VqBodyPart& operator=(const VqBodyPart& other);
    ~VqBodyPart() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqBodyPart* NewBodyPart(const VqString& str, VqMessageComponent* parent);

    VqMessageComponent* Clone() const override;
};
