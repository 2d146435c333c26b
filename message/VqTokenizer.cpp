/*
 * Scans one token per call from nextStart_ and records its type, start and length; operator++
 * continues and Restart rewinds to the first byte. Each scan marks the cached token stale, so
 * Token() rebuilds it on demand, and StripDelimiters narrows the current token in place.
 */
#include "message/VqTokenizer.h"

#include "message/VqCharClass.h"

VqTokenizer::VqTokenizer(const VqString& text, bool rfc1521) : text_(text), rfc1521_(rfc1521) {}

VqTokenizer::VqTokenizer(const char* text, bool rfc1521) : text_(text), rfc1521_(rfc1521) {}

VqTokenizer::~VqTokenizer() = default;

int VqTokenizer::operator++() {
    Scan();
    return tokenType_;
}

int VqTokenizer::Restart() {
    nextStart_ = 0;
    Scan();
    return tokenType_;
}

void VqTokenizer::StripDelimiters() {
    // Tokens shorter than two bytes are left whole.
    if (tokenLength_ < 2) return;
    char open = 0;
    char close = 0;
    switch (tokenType_) {
        case kComment:
            open = '(';
            close = ')';
            break;
        case kQuotedString:
            open = '"';
            close = '"';
            break;
        case kDomainLiteral:
            open = '[';
            close = ']';
            break;
        default:
            return;
    }
    // Example: the comment "(a)" at 5 with length 3 becomes start 6, length 1.
    if (text_[tokenStart_] == open) {
        ++tokenStart_;
        --tokenLength_;
    }
    if (tokenLength_ > 0 && text_[tokenStart_ + tokenLength_ - 1] == close) --tokenLength_;
    tokenStale_ = true;
}

void VqTokenizer::Scan() {
    using VqCharClass::Has;
    // Control bytes are skipped like white space between tokens.
    constexpr std::uint8_t kBlank = VqCharClass::kControl | VqCharClass::kSpace;
    const char* p = text_.data();
    const VqString::size_type end = text_.length();
    VqString::size_type pos = nextStart_;
    tokenLength_ = 0;
    tokenType_ = kNull;
    while (pos < end && Has(p[pos], kBlank)) ++pos;
    tokenStart_ = pos < end ? pos : end;
    if (pos >= end) {
        nextStart_ = end;
        tokenStale_ = true;
        return;
    }
    const char c = p[pos];
    VqString::size_type stop = pos + 1;  // one past the token
    bool unterminated = false;
    if (c == '"' || c == '[') {
        const char close = c == '"' ? '"' : ']';
        unterminated = true;
        while (stop < end) {
            const char b = p[stop++];
            if (b == '\\') {
                // A backslash skips the next byte, so an escaped close byte does not end the
                // token; a backslash as the last byte pushes stop past end.
                ++stop;
            } else if (b == close) {
                unterminated = false;
                break;
            }
        }
        tokenType_ = c == '"' ? kQuotedString : kDomainLiteral;
    } else if (c == '(') {
        // Comments nest: depth counts the open parentheses, and the comment ends when depth
        // returns to zero.
        int depth = 1;
        while (stop < end && depth > 0) {
            const char b = p[stop++];
            if (b == '\\')
                ++stop;
            else if (b == '(')
                ++depth;
            else if (b == ')')
                --depth;
        }
        unterminated = depth > 0;
        tokenType_ = kComment;
    } else {
        const std::uint8_t specialBit = rfc1521_ ? VqCharClass::kTSpecial : VqCharClass::kSpecial;
        if (Has(c, specialBit)) {
            tokenType_ = rfc1521_ ? kTSpecial : kSpecial;
        } else {
            while (stop < end && !Has(p[stop], kBlank | specialBit)) ++stop;
            tokenType_ = rfc1521_ ? kToken : kAtom;
        }
    }
    if (unterminated || stop > end) {
        tokenType_ = kError;
        tokenLength_ = 0;
        tokenStale_ = true;
        // Jumping to the end makes every later scan give a null token.
        nextStart_ = end;
        return;
    }
    tokenLength_ = stop - pos;
    tokenStale_ = true;
    nextStart_ = stop;
}
