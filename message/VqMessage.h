// VqMessage: a whole RFC 822 message (an entity). The gateway parses each downloaded message
// with it to read From, To, Cc, Bcc, Message-ID, Received and other header fields. Same
// threading rules as VqMessageComponent.
#pragma once

#include "message/VqEntity.h"

class VqMessage : public VqEntity {
public:
    VqMessage();
    VqMessage(const VqString& str, VqMessageComponent* parent = nullptr);
    VqMessage(const VqMessage& other);
    VqMessage& operator=(const VqMessage& other);
    ~VqMessage() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqMessage* NewMessage(const VqString& str, VqMessageComponent* parent);

    VqMessageComponent* Clone() const override;
};
