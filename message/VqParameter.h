// VqParameter: one MIME parameter, attribute "=" value, of a Content-Type or
// Content-Disposition. The value is held without quotes and always written quoted. Same
// threading rules as VqMessageComponent.
#pragma once

#include "message/VqMessageComponent.h"

class VqParameter : public VqMessageComponent {
public:
    VqParameter();
    VqParameter(const VqString& str, VqMessageComponent* parent = nullptr);
    VqParameter(const VqParameter& other);
    VqParameter& operator=(const VqParameter& other);
    ~VqParameter() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqParameter* NewParameter(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    const VqString& Attribute() const { return attribute_; }
    const VqString& Value() const { return value_; }
    void SetAttribute(const VqString& attribute);
    void SetValue(const VqString& value);

private:
    VqString attribute_;
    VqString value_;
};
