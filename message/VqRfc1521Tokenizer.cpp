/*
 * Both constructors pass the text to VqTokenizer with the flag true, then run Scan.
 */
#include "message/VqRfc1521Tokenizer.h"

VqRfc1521Tokenizer::VqRfc1521Tokenizer(const VqString& text) : VqTokenizer(text, true) {
    Scan();
}

VqRfc1521Tokenizer::VqRfc1521Tokenizer(const char* text) : VqTokenizer(text, true) {
    Scan();
}
