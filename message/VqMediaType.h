// VqMediaType: the body of Content-Type: primary type, subtype (as written and as enums) and
// parameters (boundary, name, charset...). ParameterAt and RemoveParameterAt throw
// VqBoundsException for an index out of range. Same threading rules as VqMessageComponent.
#pragma once

#include "message/VqFieldBody.h"
#include "message/VqParameterList.h"

class VqMediaType : public VqFieldBody {
public:
    enum TypeEnum {
        kTypeNull = 0,
        kTypeUnknown,
        kTypeText,
        kTypeMultipart,
        kTypeMessage,
        kTypeApplication,
        kTypeImage,
        kTypeAudio,
        kTypeVideo,
        kTypeModel,
    };
    enum SubtypeEnum {
        kSubtypeNull = 0,
        kSubtypeUnknown,
        kSubtypePlain,
        kSubtypeRichtext,
        kSubtypeEnriched,
        kSubtypeHtml,
        kSubtypeMixed,
        kSubtypeAlternative,
        kSubtypeDigest,
        kSubtypeParallel,
        kSubtypeRfc822,
        kSubtypePartial,
        kSubtypeExternalBody,
        kSubtypePostscript,
        kSubtypeOctetStream,
        kSubtypeJpeg,
        kSubtypeGif,
        kSubtypeBasic,
        kSubtypeMpeg,
        kSubtypeSigned,
        kSubtypeEncrypted,
        kSubtypeRfc822Headers,
        kSubtypeReport,
        kSubtypeDeliveryStatus,
        kSubtypeRelated,
        kSubtypeAppledouble,
        kSubtypeApplefile,
    };

    VqMediaType();
    VqMediaType(const VqString& str, VqMessageComponent* parent = nullptr);
    VqMediaType(const VqMediaType& other);
    VqMediaType& operator=(const VqMediaType& other);
    ~VqMediaType() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqMediaType* NewMediaType(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;
    // Sets a new unique "boundary" parameter for a multipart at nesting level `level`.
    virtual void CreateBoundary(unsigned level);
    virtual void TypeEnumToStr();
    virtual void TypeStrToEnum();
    virtual void SubtypeEnumToStr();
    virtual void SubtypeStrToEnum();

    int Type() const { return type_; }
    int Subtype() const { return subtype_; }
    const VqString& TypeStr() const { return typeStr_; }
    const VqString& SubtypeStr() const { return subtypeStr_; }
    void SetType(int type);
    void SetSubtype(int subtype);
    void SetTypeStr(const VqString& text);
    void SetSubtypeStr(const VqString& text);

    // The value of the first "boundary" ("name") parameter, ignoring case, or empty.
    const VqString& Boundary();
    const VqString& Name();
    void SetBoundary(const VqString& boundary);

    int NumParameters() const { return parameters_.Count(); }
    VqParameter& ParameterAt(int i) const { return parameters_.At(i); }
    // Takes ownership and marks the body modified.
    void AddParameter(VqParameter* parameter);
    // Returns the parameter, no longer owned and without parent.
    VqParameter* RemoveParameterAt(int i);
    void DeleteAllParameters();

private:
    int type_ = kTypeNull;
    int subtype_ = kSubtypeNull;
    VqString typeStr_;
    VqString subtypeStr_;
    VqString boundary_;
    VqString name_;
    VqParameterList parameters_{this};
};
