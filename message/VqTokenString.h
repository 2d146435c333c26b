// VqTokenString: a run of consecutive tokens taken as one piece of the tokenized text, with the
// spacing and comments between them unchanged (a substring, no copy). Used by the list and
// parameter parsers on the thread that owns the tokenizer.
#pragma once

#include "message/VqString.h"
#include "message/VqTokenizer.h"

class VqTokenString {
public:
    explicit VqTokenString(const VqString& text);
    virtual ~VqTokenString();

    // Starts the run at the tokenizer's current token (empty for an error or null token).
    void SetFirst(const VqTokenizer& tkzr);
    // Widens the run to end after the tokenizer's current token.
    void Extend(const VqTokenizer& tkzr);
    // Widens the run to end just before the tokenizer's current token.
    void ExtendTo(const VqTokenizer& tkzr);

    const VqString& Tokens() const { return tokens_; }

private:
    VqString text_;
    VqString tokens_;
    VqString::size_type start_ = 0;
    VqString::size_type length_ = 0;
};
