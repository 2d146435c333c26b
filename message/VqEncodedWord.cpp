/*
 * Parses one word of header text as an RFC 2047 encoded word, keeping its charset, encoding
 * letter, encoded text and decoded bytes; text that fails the checks or the decode stays plain.
 * Assemble only clears the modified flag, so string_ is never rebuilt.
 */
#include "message/VqEncodedWord.h"

#include <new>

#include "message/VqCodec.h"
#include "message/VqSharedEmpty.h"

namespace {

// The default charset, shared by every word (assigning it copies no bytes).
const VqString& UsAscii() {
    static const VqString usAscii("US-ASCII");
    return usAscii;
}

}  // namespace

VqEncodedWord::VqEncodedWord() : charset_(UsAscii()) {
    SetClass(kCidEncodedWord, "VqEncodedWord");
}

VqEncodedWord::VqEncodedWord(const VqString& str, VqMessageComponent* parent)
    : VqMessageComponent(str, parent), charset_(UsAscii()) {
    SetClass(kCidEncodedWord, "VqEncodedWord");
}

VqEncodedWord::VqEncodedWord(const VqEncodedWord& other) = default;

VqEncodedWord& VqEncodedWord::operator=(const VqEncodedWord& other) = default;

VqEncodedWord::~VqEncodedWord() = default;

VqEncodedWord* VqEncodedWord::NewEncodedWord(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqEncodedWord(str, parent);
}

VqMessageComponent* VqEncodedWord::Clone() const {
    return new VqEncodedWord(*this);
}

// RFC 2047 section 2: "=?" charset "?" encoding "?" encoded-text "?=".
void VqEncodedWord::Parse() {
    isModified_ = false;
    charset_ = UsAscii();
    encoding_ = 0;
    encodedText_ = VqSharedEmpty();
    // Defaults first: a plain or malformed word reads back as its own text.
    decodedText_ = string_;
    const VqString& s = string_;
    const VqString::size_type n = s.length();
    // 8 bytes is the shortest accepted form: "=?", a one-byte charset, "?", the letter, "?", empty
    // text and "?=".
    if (n < 8 || s[0] != '=' || s[1] != '?' || s[n - 2] != '?' || s[n - 1] != '=') return;
    const VqString::size_type q1 = s.find('?', 2);
    // q1 is the '?' that closes the charset. For "=?utf-8?Q?a=20b?=" (n is 17), q1 is 7, the
    // letter is at 8, the '?' at 9, and the text is the 5 bytes from 10.
    if (q1 == VqString::npos || q1 == 2 || q1 + 3 > n - 2 || s[q1 + 2] != '?') return;
    const char letter = s[q1 + 1];
    const VqString text = s.substr(q1 + 3, n - 2 - (q1 + 3));
    VqString decoded;
    bool ok = false;
    if (letter == 'Q' || letter == 'q')
        ok = VqCodec::DecodeQ(text, decoded);
    else if (letter == 'B' || letter == 'b')
        ok = VqCodec::DecodeBase64(text, decoded);
    if (!ok) return;
    // The fields are set only after a successful decode, so a failed one leaves every default in
    // place.
    charset_.assign(s, 2, q1 - 2);
    encoding_ = (letter == 'q' || letter == 'Q') ? 'Q' : 'B';
    encodedText_ = text;
    decodedText_ = decoded;
}

void VqEncodedWord::Assemble() {
    isModified_ = false;
}
