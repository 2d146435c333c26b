// VqEncodedWord: one word of unstructured header text: either an RFC 2047 encoded word
// ("=?charset?Q?...?=" or "=?charset?B?...?=") with its decoded bytes, or a run of plain text.
// A malformed encoded word keeps its text undecoded, with charset "US-ASCII". Owned by a VqText;
// same threading rules as VqMessageComponent.
#pragma once

#include "message/VqMessageComponent.h"

class VqEncodedWord : public VqMessageComponent {
public:
    VqEncodedWord();
    VqEncodedWord(const VqString& str, VqMessageComponent* parent = nullptr);
    VqEncodedWord(const VqEncodedWord& other);
    VqEncodedWord& operator=(const VqEncodedWord& other);
    ~VqEncodedWord() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqEncodedWord* NewEncodedWord(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    const VqString& Charset() const { return charset_; }
    // 'B' or 'Q' (whatever the case written) or 0 for plain text.
    char EncodingType() const { return encoding_; }
    bool IsEncoded() const { return encoding_ != 0; }
    const VqString& EncodedText() const { return encodedText_; }
    const VqString& DecodedText() const { return decodedText_; }

private:
    VqString charset_;  // "US-ASCII" until a word names another
    char encoding_ = 0;
    VqString encodedText_;
    VqString decodedText_;
};
