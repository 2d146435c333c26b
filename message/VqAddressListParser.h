// VqAddressListParser: cuts an RFC 822 address list into its elements (mailboxes and groups),
// one element per call, keeping each element's text with its comments and spacing. A comma
// ends an element only at top level, not inside a group or angle brackets; quoted strings are
// single tokens. Used by VqAddressList::Parse; one object per parse.
#pragma once

#include "message/VqRfc822Tokenizer.h"
#include "message/VqTokenString.h"

class VqAddressListParser {
public:
    enum AddrType { kNone = 0, kGroup = 1, kMailbox = 2, kNull = 3, kEnd = 4 };

    explicit VqAddressListParser(const VqString& text);
    virtual ~VqAddressListParser();

    int AddrType() const { return addrType_; }
    const VqString& AddrString() const { return tokenString_.Tokens(); }
    bool IsGroup() const { return addrType_ == kGroup; }
    bool IsMailbox() const { return addrType_ == kMailbox; }
    bool IsNull() const { return addrType_ == kNull; }
    bool IsEnd() const { return addrType_ == kEnd; }

    int NextAddress();
    void Restart();

protected:
    VqAddressListParser(const VqString& text, bool groups);
    void ParseNextAddress();

    VqRfc822Tokenizer tokenizer_;
    VqTokenString tokenString_;
    int addrType_ = kNone;

private:
    bool groups_;
};
