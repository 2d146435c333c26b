// VqRfc1521Tokenizer: cuts a MIME field body into RFC 1521 tokens (tspecials, tokens, comments,
// quoted strings, domain literals) for content types, encodings and dispositions. See VqTokenizer.
#pragma once

#include "message/VqTokenizer.h"

class VqRfc1521Tokenizer : public VqTokenizer {
public:
    explicit VqRfc1521Tokenizer(const VqString& text);
    explicit VqRfc1521Tokenizer(const char* text);
};
