/*
 * Parses and writes one attribute=value pair, holding the value without quotes. Parse clears both
 * parts and reads them from string_ with the RFC 1521 tokenizer; Assemble always writes the value
 * in double quotes; each setter marks this parameter and its ancestors modified.
 */
#include "message/VqParameter.h"

#include <new>

#include "message/VqRfc1521Tokenizer.h"
#include "message/VqSharedEmpty.h"

VqParameter::VqParameter() {
    SetClass(kCidParameter, "VqParameter");
}

VqParameter::VqParameter(const VqString& str, VqMessageComponent* parent)
    : VqMessageComponent(str, parent) {
    SetClass(kCidParameter, "VqParameter");
}

VqParameter::VqParameter(const VqParameter& other) = default;

VqParameter& VqParameter::operator=(const VqParameter& other) = default;

VqParameter::~VqParameter() = default;

VqParameter* VqParameter::NewParameter(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqParameter(str, parent);
}

VqMessageComponent* VqParameter::Clone() const {
    return new VqParameter(*this);
}

void VqParameter::SetAttribute(const VqString& attribute) {
    attribute_ = attribute;
    SetModified();
}

void VqParameter::SetValue(const VqString& value) {
    value_ = value;
    SetModified();
}

// RFC 1521 section 4: attribute "=" value, the value a token or a quoted string; comments may
// stand between them, as anywhere between tokens. A boundary written between apostrophes (a
// common mistake of mailers) loses them.
void VqParameter::Parse() {
    isModified_ = false;
    attribute_ = VqSharedEmpty();
    value_ = VqSharedEmpty();
    VqRfc1521Tokenizer tkzr(string_);
    int type = tkzr.Type();
    auto live = [&type] { return type != VqTokenizer::kNull && type != VqTokenizer::kError; };
    // Empty text leaves both parts empty.
    if (!live()) return;
    // The first token becomes the attribute, whatever its kind.
    attribute_ = tkzr.Token();
    while (live() && !tkzr.IsSpecial('=')) type = ++tkzr;
    // Without an '=', the value stays empty.
    if (!live()) return;
    type = ++tkzr;
    while (type == VqTokenizer::kComment) type = ++tkzr;
    // Any other kind of token after the '=' leaves the value empty.
    if (type == VqTokenizer::kToken) {
        value_ = tkzr.Token();
    } else if (type == VqTokenizer::kQuotedString) {
        tkzr.StripDelimiters();
        value_ = tkzr.Token();
    }
    const VqString::size_type n = value_.length();
    // boundary='abc' becomes abc. The check n > 2 keeps a bare '' unchanged.
    if (CompareNoCase(attribute_, "boundary") == 0 && n > 2 && value_[0] == '\'' &&
        value_[n - 1] == '\'')
        value_.assign(value_, 1, n - 2);
}

void VqParameter::Assemble() {
    // A parsed name=x is written back as name="x".
    VqString text(attribute_);
    text.append("=\"");
    text.append(value_);
    text.append("\"");
    string_ = text;
    isModified_ = false;
}
