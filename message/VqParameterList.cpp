/*
 * Finds, reads, parses and writes the parameters of a field body. Every new parameter gets the
 * owner as parent. ParseFrom continues from the owner's tokenizer position, cuts out each
 * attribute=value piece and parses it into a new parameter. Find and ValueOf search the list in
 * order, ignoring case.
 */
#include "message/VqParameterList.h"

#include "message/VqSharedEmpty.h"
#include "message/VqTokenString.h"
#include "message/VqTokenizer.h"

VqParameter* VqParameterList::Find(const char* attribute) const {
    // A linear scan that returns the first match, so any later duplicate is never found.
    for (int i = 0; i < Count(); ++i)
        if (CompareNoCase(At(i).Attribute(), attribute) == 0) return &At(i);
    return nullptr;
}

const VqString& VqParameterList::ValueOf(const char* attribute, VqString& cache) const {
    const VqParameter* p = Find(attribute);
    // The value is copied into the caller's cache, so the returned reference points at the
    // caller's storage.
    cache = p != nullptr ? p->Value() : VqSharedEmpty();
    return cache;
}

void VqParameterList::ParseFrom(const VqString& text, VqTokenizer& tkzr) {
    auto live = [&tkzr] {
        return tkzr.Type() != VqTokenizer::kNull && tkzr.Type() != VqTokenizer::kError;
    };
    for (;;) {
        while (live() && !tkzr.IsSpecial(';')) ++tkzr;
        if (!live()) return;
        ++tkzr;
        while (live() && tkzr.Type() != VqTokenizer::kToken) ++tkzr;
        if (!live()) return;
        VqTokenString piece(text);
        // The piece starts at the attribute token.
        piece.SetFirst(tkzr);
        while (live() && !tkzr.IsSpecial('=')) ++tkzr;
        if (!live()) return;
        ++tkzr;
        while (live() && tkzr.Type() != VqTokenizer::kToken &&
               tkzr.Type() != VqTokenizer::kQuotedString)
            ++tkzr;
        if (!live()) return;
        // The tokenizer steps past the value, so ExtendTo ends the piece just before the next
        // token.
        ++tkzr;
        piece.ExtendTo(tkzr);
        VqParameter* parameter = VqParameter::NewParameter(piece.Tokens(), owner_);
        // If allocation fails, this parameter is dropped and parsing goes on from the next ';'.
        if (parameter == nullptr) continue;
        parameter->Parse();
        list_.Append(parameter);
    }
}

void VqParameterList::AssembleInto(VqString& text, bool folding) {
    // With folding, each parameter starts on a new line indented by two spaces.
    list_.AssembleInto(text, folding ? ";\n  " : "; ", true);
}
