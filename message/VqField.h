// VqField: one header field: its name, its body text as parsed, and the body object that the
// field-body factory made for the name (address list, mailbox, stamp, date, MIME type, text...).
// Owned by a VqHeaders block; same threading rules as VqMessageComponent.
#pragma once

#include "message/VqFieldBody.h"
#include "message/VqMessageComponent.h"

class VqField : public VqMessageComponent {
public:
    VqField();
    VqField(const VqString& str, VqMessageComponent* parent = nullptr);
    VqField(const VqField& other);
    VqField& operator=(const VqField& other);
    ~VqField() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqField* NewField(const VqString& str, VqMessageComponent* parent);
    // The field-body factory: the body class is chosen by the field name, ignoring case
    // (unknown names give VqText). Returns null when memory runs out; the caller owns it.
    static VqFieldBody* CreateFieldBody(const VqString& name, const VqString& text,
                                        VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    const VqString& FieldNameStr() const { return fieldName_; }
    void SetFieldNameStr(const VqString& name);
    const VqString& FieldBodyStr() const { return fieldBodyText_; }
    // Replaces the body text; the body object is deleted.
    void SetFieldBodyStr(const VqString& text);
    VqFieldBody* FieldBody() const { return fieldBody_; }
    // Takes ownership of body (the previous body is deleted unless it is the same).
    void SetFieldBody(VqFieldBody* body);

private:
    static VqFieldBody* MakeFieldBody(const VqString& name, const VqString& text,
                                      VqMessageComponent* parent, bool toParse);

    void NameChanged() const;

    VqString fieldName_;
    VqString fieldBodyText_;
    VqFieldBody* fieldBody_ = nullptr;
};
