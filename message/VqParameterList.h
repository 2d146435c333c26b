// VqParameterList: the parameters of a Content-Type or Content-Disposition body, in order, with
// the parsing and assembling that both share. Owned by its field body (the parameters' parent);
// ParameterAt and RemoveParameterAt throw VqBoundsException for an index out of range.
#pragma once

#include "message/VqParameter.h"
#include "message/VqPtrList.h"

class VqTokenizer;

class VqParameterList {
public:
    explicit VqParameterList(VqMessageComponent* owner) : owner_(owner) {}
    VqParameterList(const VqParameterList&) = delete;
    VqParameterList& operator=(const VqParameterList&) = delete;

    // Replaces the parameters by copies of other's (parents set to this list's owner).
    void CopyFrom(const VqParameterList& other);

    int Count() const { return list_.Count(); }
    VqParameter& At(int i) const { return *list_.At(i); }
    void Append(VqParameter* parameter);
    VqParameter* Remove(int i);
    void DeleteAll() { list_.DeleteAll(); }
    // The first parameter whose attribute matches ignoring case, or null.
    VqParameter* Find(const char* attribute) const;

    // From the tokenizer's position: repeatedly skip to ';', take attribute, '=' and value, and
    // append the text from the attribute to just before the token after the value, parsed.
    void ParseFrom(const VqString& text, VqTokenizer& tkzr);
    // Appends "; " (or ";\n  " when folding) and each parameter's assembled text.
    void AssembleInto(VqString& text, bool folding);

private:
    VqPtrList<VqParameter> list_{10};
    VqMessageComponent* owner_;
};
