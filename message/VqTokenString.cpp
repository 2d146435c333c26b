/*
 * Keeps a run of tokens as one substring of the tokenizer's text, with no bytes copied: SetFirst
 * fixes the start, and Extend or ExtendTo moves the end, each re-taking tokens_ from text_.
 */
#include "message/VqTokenString.h"

VqTokenString::VqTokenString(const VqString& text) : text_(text) {}

VqTokenString::~VqTokenString() = default;

void VqTokenString::SetFirst(const VqTokenizer& tkzr) {
    start_ = tkzr.TokenStart();
    const int type = tkzr.Type();
    length_ = (type == VqTokenizer::kError || type == VqTokenizer::kNull) ? 0 : tkzr.TokenLength();
    tokens_.assign(text_, start_, length_);
}

void VqTokenString::Extend(const VqTokenizer& tkzr) {
    // A token that starts before the run is ignored, so the length never wraps below zero.
    if (tkzr.TokenStart() < start_) return;
    // Example: a run from 4 and a token at 10 of length 3 give length 9.
    length_ = tkzr.TokenStart() + tkzr.TokenLength() - start_;
    tokens_.assign(text_, start_, length_);
}

void VqTokenString::ExtendTo(const VqTokenizer& tkzr) {
    if (tkzr.TokenStart() < start_) return;
    length_ = tkzr.TokenStart() - start_;
    tokens_.assign(text_, start_, length_);
}
