// VqParameterList: the parameters of a Content-Type or Content-Disposition body, in order, with
// the parsing and assembling that both share. Owned by its field body (the parameters' parent);
// ParameterAt and RemoveParameterAt throw VqBoundsException for an index out of range.
#pragma once

#include "message/VqComponentList.h"
#include "message/VqParameter.h"

class VqTokenizer;

class VqParameterList {
public:
    explicit VqParameterList(VqMessageComponent* owner) : owner_(owner) {}
    VqParameterList(const VqParameterList&) = delete;
    VqParameterList& operator=(const VqParameterList&) = delete;

    // Replaces the parameters by copies of other's (parents set to this list's owner).
    void CopyFrom(const VqParameterList& other) { list_.CopyFrom(other.list_); }

    int Count() const { return list_.Count(); }
    VqParameter& At(int i) const { return list_.At(i); }
    void DeleteAll() { list_.DeleteAll(); }
    // The editing operations of the owning field body: they mark the owner modified.
    void Add(VqParameter* parameter) {
        list_.Append(parameter);
        owner_->SetModified();
    }
    VqParameter* RemoveAt(int i) {
        VqParameter* parameter = list_.Remove(i);
        owner_->SetModified();
        return parameter;
    }
    void DeleteAllMarked() {
        list_.DeleteAll();
        owner_->SetModified();
    }
    // The first parameter whose attribute matches ignoring case, or null.
    VqParameter* Find(const char* attribute) const;
    // Sets cache to the value of the first parameter named attribute, or empty; returns it.
    const VqString& ValueOf(const char* attribute, VqString& cache) const;

    // From the tokenizer's position: repeatedly skip to ';', take attribute, '=' and value, and
    // append the text from the attribute to just before the token after the value, parsed.
    void ParseFrom(const VqString& text, VqTokenizer& tkzr);
    // Appends "; " (or ";\n  " when folding) and each parameter's assembled text.
    void AssembleInto(VqString& text, bool folding);

private:
    VqMessageComponent* owner_;
    VqComponentList<VqParameter> list_{owner_, 10};
};
