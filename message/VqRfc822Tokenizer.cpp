/*
 * Both constructors pass the text to VqTokenizer with the flag false, then run Scan.
 */
#include "message/VqRfc822Tokenizer.h"

VqRfc822Tokenizer::VqRfc822Tokenizer(const VqString& text) : VqTokenizer(text, false) {
    Scan();
}

VqRfc822Tokenizer::VqRfc822Tokenizer(const char* text) : VqTokenizer(text, false) {
    Scan();
}
