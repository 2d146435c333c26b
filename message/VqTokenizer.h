// VqTokenizer: the lexical scanner behind the structured field bodies. It walks a text one
// token at a time; the tokens are substrings that share the text's buffer. The RFC 822 and
// RFC 1521 tokenizers derive from it and differ only in their special bytes.
// Never throws: an unterminated quoted string, comment or domain literal gives one error token,
// then null. One object per parse, used by one thread.
#pragma once

#include <cstdint>

#include "message/VqString.h"

class VqTokenizer {
public:
    enum TokenType : std::int32_t {
        kError = -1,
        kNull = 0,
        kSpecial = 1,
        kAtom = 2,
        kComment = 3,
        kQuotedString = 4,
        kDomainLiteral = 5,
        kTSpecial = 6,
        kToken = 7,
    };

    virtual ~VqTokenizer();

    int Type() const { return tokenType_; }
    // The token as a string that shares the text. Made on demand: most parsers only need the
    // token's place.
    const VqString& Token() const {
        if (tokenStale_) {
            token_.assign(text_, tokenStart_, tokenLength_);
            tokenStale_ = false;
        }
        return token_;
    }
    VqString::size_type TokenStart() const { return tokenStart_; }
    VqString::size_type TokenLength() const { return tokenLength_; }
    // The first byte of the current token, or 0 without one: lets parsers test specials cheaply.
    char TokenChar() const { return tokenLength_ > 0 ? text_[tokenStart_] : '\0'; }
    bool IsSpecial(char c) const {
        return (tokenType_ == kSpecial || tokenType_ == kTSpecial) && TokenChar() == c;
    }

    int operator++();
    int Restart();
    // Removes the delimiters of a comment, quoted string or domain literal (backslashes stay).
    void StripDelimiters();

protected:
    VqTokenizer(const VqString& text, bool rfc1521);
    VqTokenizer(const char* text, bool rfc1521);

    void Scan();

    VqString text_;
    mutable VqString token_;
    mutable bool tokenStale_ = true;
    VqString::size_type tokenStart_ = 0;
    VqString::size_type tokenLength_ = 0;
    VqString::size_type nextStart_ = 0;
    std::int32_t tokenType_ = kError;

private:
    bool rfc1521_;
};
