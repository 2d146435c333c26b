/*
 * Holds a Content-Disposition field body as both a type text and a Disposition value, plus an
 * owned parameter list. Parse resets everything, takes the first token of string_ as the type text
 * and hands the tokens after it to the parameter list; TypeStrToEnum then derives the value from
 * the text. The setters keep text and value in step and mark the component modified. Assemble
 * rebuilds string_ from the type text and the parameters.
 */
#include "message/VqDispositionType.h"

#include <new>

#include "message/VqRfc1521Tokenizer.h"
#include "message/VqSharedEmpty.h"

VqDispositionType::VqDispositionType() {
    SetClass(kCidDispositionType, "VqDispositionType");
}

VqDispositionType::VqDispositionType(const VqString& str, VqMessageComponent* parent)
    : VqFieldBody(str, parent) {
    SetClass(kCidDispositionType, "VqDispositionType");
}

VqDispositionType::VqDispositionType(const VqDispositionType& other)
    : VqFieldBody(other),
      dispositionType_(other.dispositionType_),
      typeStr_(other.typeStr_),
      filename_(other.filename_) {
    // parameters_ is not in the initializer list, so its default member initializer builds it with
    // this object as owner; only its contents come from other.
    parameters_.CopyFrom(other.parameters_);
}

VqDispositionType& VqDispositionType::operator=(const VqDispositionType& other) {
    if (this != &other) {
        VqFieldBody::operator=(other);
        dispositionType_ = other.dispositionType_;
        typeStr_ = other.typeStr_;
        filename_ = other.filename_;
        parameters_.CopyFrom(other.parameters_);
    }
    return *this;
}

VqDispositionType::~VqDispositionType() = default;

VqDispositionType* VqDispositionType::NewDispositionType(const VqString& str,
                                                         VqMessageComponent* parent) {
    return new (std::nothrow) VqDispositionType(str, parent);
}

VqMessageComponent* VqDispositionType::Clone() const {
    return new VqDispositionType(*this);
}

// Only inline and attachment have a text; kDispositionNull, kDispositionUnknown or any other value
// leaves typeStr_ as it was.
void VqDispositionType::TypeEnumToStr() {
    if (dispositionType_ == kDispositionInline)
        typeStr_ = "inline";
    else if (dispositionType_ == kDispositionAttachment)
        typeStr_ = "attachment";
}

// Case is ignored, so "Attachment" gives kDispositionAttachment; any other non-empty text gives
// kDispositionUnknown.
void VqDispositionType::TypeStrToEnum() {
    if (typeStr_.empty())
        dispositionType_ = kDispositionNull;
    else if (CompareNoCase(typeStr_, "inline") == 0)
        dispositionType_ = kDispositionInline;
    else if (CompareNoCase(typeStr_, "attachment") == 0)
        dispositionType_ = kDispositionAttachment;
    else
        dispositionType_ = kDispositionUnknown;
}

void VqDispositionType::SetDispositionType(int type) {
    dispositionType_ = type;
    TypeEnumToStr();
    SetModified();
}

void VqDispositionType::SetTypeStr(const VqString& text) {
    typeStr_ = text;
    TypeStrToEnum();
    SetModified();
}

const VqString& VqDispositionType::Filename() {
    return parameters_.ValueOf("filename", filename_);
}

void VqDispositionType::AddParameter(VqParameter* parameter) {
    parameters_.Add(parameter);
}

VqParameter* VqDispositionType::RemoveParameterAt(int i) {
    return parameters_.RemoveAt(i);
}

void VqDispositionType::DeleteAllParameters() {
    parameters_.DeleteAllMarked();
}

// RFC 2183 section 2: disposition-type *(";" parameter).
void VqDispositionType::Parse() {
    // All derived state is cleared first, so an empty string_ leaves a null disposition with no
    // parameters.
    isModified_ = false;
    dispositionType_ = kDispositionNull;
    typeStr_ = VqSharedEmpty();
    filename_ = VqSharedEmpty();
    parameters_.DeleteAll();
    if (string_.empty()) return;
    VqRfc1521Tokenizer tkzr(string_);
    auto live = [&tkzr] {
        return tkzr.Type() != VqTokenizer::kNull && tkzr.Type() != VqTokenizer::kError;
    };
    while (live() && tkzr.Type() != VqTokenizer::kToken) ++tkzr;
    // Tokens before the first kToken are skipped. For "attachment; filename=a.txt" the type text
    // is "attachment", and the tokenizer, moved past it, lets the parameter list parse from the
    // ';' on.
    if (live()) {
        typeStr_ = tkzr.Token();
        ++tkzr;
        parameters_.ParseFrom(string_, tkzr);
    }
    TypeStrToEnum();
}

void VqDispositionType::Assemble() {
    // Rebuilds whatever isModified_ says: the type text comes first, then the list appends its
    // parameters, given doFolding_.
    VqString text(typeStr_);
    parameters_.AssembleInto(text, doFolding_);
    string_ = text;
    isModified_ = false;
}
