// VqText: the body of an unstructured header field (Subject, Comments, unknown fields...): the
// text cut into RFC 2047 encoded words and runs of plain words. EncodedWordAt throws
// VqBoundsException for an index out of range. Same threading rules as VqMessageComponent.
#pragma once

#include "message/VqCharClass.h"
#include "message/VqComponentList.h"
#include "message/VqEncodedWord.h"
#include "message/VqFieldBody.h"

class VqText : public VqFieldBody {
public:
    VqText();
    VqText(const VqString& str, VqMessageComponent* parent = nullptr);
    VqText(const VqText& other);
    VqText& operator=(const VqText& other);
    ~VqText() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqText* NewText(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    // The next word of text (n bytes) at or after pos: words are separated by white space.
    // Sets pos and end around it; false when only white space is left.
    static bool NextWord(const char* text, VqString::size_type n, VqString::size_type& pos,
                         VqString::size_type& end) {
        while (pos < n && VqCharClass::IsSpace(text[pos])) ++pos;
        end = pos;
        while (end < n && !VqCharClass::IsSpace(text[end])) ++end;
        return pos < n;
    }

    int NumEncodedWords() const { return words_.Count(); }
    VqEncodedWord& EncodedWordAt(int i) const { return words_.At(i); }

private:
    void AddWord(const VqString& text);

    VqComponentList<VqEncodedWord> words_{this, 10};
};
