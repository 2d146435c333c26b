// VqDispositionType: the body of Content-Disposition: inline or attachment (or unknown) and its
// parameters (filename...). ParameterAt and RemoveParameterAt throw VqBoundsException for an
// index out of range. Same threading rules as VqMessageComponent.
#pragma once

#include "message/VqFieldBody.h"
#include "message/VqParameterList.h"

class VqDispositionType : public VqFieldBody {
public:
    enum Disposition {
        kDispositionNull = 0,
        kDispositionUnknown,
        kDispositionInline,
        kDispositionAttachment
    };

    VqDispositionType();
    VqDispositionType(const VqString& str, VqMessageComponent* parent = nullptr);
    VqDispositionType(const VqDispositionType& other);
    VqDispositionType& operator=(const VqDispositionType& other);
    ~VqDispositionType() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqDispositionType* NewDispositionType(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;
    virtual void TypeEnumToStr();
    virtual void TypeStrToEnum();

    int DispositionType() const { return dispositionType_; }
    // Setting inline or attachment also sets the text.
    void SetDispositionType(int type);
    const VqString& TypeStr() const { return typeStr_; }
    void SetTypeStr(const VqString& text);
    // The value of the first "filename" parameter, ignoring case, or empty.
    const VqString& Filename();

    int NumParameters() const { return parameters_.Count(); }
    VqParameter& ParameterAt(int i) const { return parameters_.At(i); }
    void AddParameter(VqParameter* parameter);
    VqParameter* RemoveParameterAt(int i);
    void DeleteAllParameters();

private:
    int dispositionType_ = kDispositionNull;
    VqString typeStr_;
    VqString filename_;
    VqParameterList parameters_{this};
};
