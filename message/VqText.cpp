#include "message/VqText.h"

#include <new>

#include "message/VqCharClass.h"
#include "message/VqTextRun.h"

VqText::VqText() {
    SetClass(kCidText, "VqText");
}

VqText::VqText(const VqString& str, VqMessageComponent* parent) : VqFieldBody(str, parent) {
    SetClass(kCidText, "VqText");
}

VqText::VqText(const VqText& other) : VqFieldBody(other) {
    words_.CopyFrom(other.words_);
}

VqText& VqText::operator=(const VqText& other) {
    if (this != &other) {
        VqFieldBody::operator=(other);
        words_.CopyFrom(other.words_);
    }
    return *this;
}

VqText::~VqText() = default;

VqText* VqText::NewText(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqText(str, parent);
}

VqMessageComponent* VqText::Clone() const {
    return new VqText(*this);
}

void VqText::AddWord(const VqString& text) {
    VqEncodedWord* word = VqEncodedWord::NewEncodedWord(text, this);
    if (word == nullptr) return;
    word->Parse();
    words_.Append(word);
}

// Words are separated by white space; a word of at least 8 bytes that begins with "=?" and ends
// with "?=" is an encoded word of its own, and the plain words between encoded words are joined
// by one SPACE into one plain word.
void VqText::Parse() {
    isModified_ = false;
    words_.DeleteAll();
    const char* p = string_.data();
    const VqString::size_type n = string_.length();
    // Plain words stay a view of the text while they are separated by one SPACE.
    VqTextRun plain(string_);
    bool havePlain = false;
    auto flushPlain = [&] {
        if (!havePlain) return;
        VqString text;
        plain.AssignTo(text);
        AddWord(text);
        plain.Clear();
        havePlain = false;
    };
    VqString::size_type pos = 0;
    VqString::size_type end = 0;
    while (NextWord(p, n, pos, end)) {
        const VqString::size_type len = end - pos;
        const bool encoded = len >= 8 && p[pos] == '=' && p[pos + 1] == '?' && p[end - 2] == '?' &&
                             p[end - 1] == '=';
        if (encoded) {
            flushPlain();
            AddWord(string_.substr(pos, len));
        } else {
            if (havePlain) plain.AddText(" ");
            plain.AddPiece(pos, len);
            havePlain = true;
        }
        pos = end;
    }
    flushPlain();
}

// The text is what was parsed or set; the words are derived from it, so assembling keeps it.
void VqText::Assemble() {
    isModified_ = false;
}
