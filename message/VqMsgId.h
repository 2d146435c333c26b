// VqMsgId: the body of Message-ID, Resent-Message-ID and Content-ID: "<" local-part "@" domain
// ">". The gateway joins LocalPart and Domain to recognise messages it has seen. CreateDefault
// makes a new unique id and may run on several threads at once. Same threading rules as
// VqMessageComponent otherwise.
#pragma once

#include "message/VqFieldBody.h"

class VqMsgId : public VqFieldBody {
public:
    VqMsgId();
    VqMsgId(const VqString& str, VqMessageComponent* parent = nullptr);
    VqMsgId(const VqMsgId& other);
    VqMsgId& operator=(const VqMsgId& other);
    ~VqMsgId() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqMsgId* NewMsgId(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;
    // "<" time (8 hex digits) "." sequence (6 hex digits) "." thread (5 digits) "@" host ">".
    virtual void CreateDefault();

    const VqString& LocalPart() const { return localPart_; }
    const VqString& Domain() const { return domain_; }
    void SetLocalPart(const VqString& localPart);
    void SetDomain(const VqString& domain);

private:
    VqString localPart_;
    VqString domain_;
};
