// VqRfc822Tokenizer: cuts a field body into RFC 822 tokens (specials, atoms, comments, quoted
// strings, domain literals) for addresses, message ids and dates. See VqTokenizer.
#pragma once

#include "message/VqTokenizer.h"

class VqRfc822Tokenizer : public VqTokenizer {
public:
    explicit VqRfc822Tokenizer(const VqString& text);
    explicit VqRfc822Tokenizer(const char* text);
};
