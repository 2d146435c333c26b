// VqMechanism: the body of Content-Transfer-Encoding: one of 7bit, 8bit, binary,
// quoted-printable, base64 (or unknown). The text is kept as written. Same threading rules as
// VqMessageComponent.
#pragma once

#include "message/VqFieldBody.h"

class VqMechanism : public VqFieldBody {
public:
    enum Cte {
        kCteNull = 0,
        kCteUnknown,
        kCte7bit,
        kCte8bit,
        kCteBinary,
        kCteQuotedPrintable,
        kCteBase64
    };

    VqMechanism();
    VqMechanism(const VqString& str, VqMessageComponent* parent = nullptr);
    VqMechanism(const VqMechanism& other);
    VqMechanism& operator=(const VqMechanism& other);
    ~VqMechanism() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqMechanism* NewMechanism(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    int AsEnum() const { return cte_; }
    // Sets the mechanism and its name as the text (empty for null; unknown keeps the text).
    void FromEnum(int cte);

private:
    int cte_ = kCteNull;
};
