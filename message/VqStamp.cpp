#include "message/VqStamp.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "message/VqCharClass.h"
#include "message/VqSharedEmpty.h"

VqStamp::VqStamp() {
    SetClass(kCidStamp, "VqStamp");
    date_.SetParent(this);
    date_.FromCalendarTime(std::time(nullptr), true);
}

VqStamp::VqStamp(const VqString& str, VqMessageComponent* parent) : VqFieldBody(str, parent) {
    SetClass(kCidStamp, "VqStamp");
    // The date is set before it gets its parent, so a new stamp does not mark its owner.
    date_.FromCalendarTime(std::time(nullptr), true);
    date_.SetParent(this);
}

VqStamp::VqStamp(const VqString& str, VqMessageComponent* parent, Undated)
    : VqFieldBody(str, parent) {
    SetClass(kCidStamp, "VqStamp");
    date_.SetParent(this);
}

VqStamp::VqStamp(const VqStamp& other)
    : VqFieldBody(other),
      from_(other.from_),
      by_(other.by_),
      via_(other.via_),
      with_(other.with_),
      id_(other.id_),
      for_(other.for_),
      date_(other.date_) {
    date_.SetParent(this);
}

VqStamp& VqStamp::operator=(const VqStamp& other) {
    if (this != &other) {
        VqFieldBody::operator=(other);
        from_ = other.from_;
        by_ = other.by_;
        via_ = other.via_;
        with_ = other.with_;
        id_ = other.id_;
        for_ = other.for_;
        date_ = other.date_;
    }
    return *this;
}

VqStamp::~VqStamp() = default;

VqStamp* VqStamp::NewStamp(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqStamp(str, parent);
}

VqStamp* VqStamp::NewStampToParse(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqStamp(str, parent, Undated{});
}

VqMessageComponent* VqStamp::Clone() const {
    return new VqStamp(*this);
}

void VqStamp::SetFrom(const VqString& text) {
    from_ = text;
    SetModified();
}
void VqStamp::SetBy(const VqString& text) {
    by_ = text;
    SetModified();
}
void VqStamp::SetVia(const VqString& text) {
    via_ = text;
    SetModified();
}
void VqStamp::SetWith(const VqString& text) {
    with_ = text;
    SetModified();
}
void VqStamp::SetId(const VqString& text) {
    id_ = text;
    SetModified();
}
void VqStamp::SetFor(const VqString& text) {
    for_ = text;
    SetModified();
}

namespace {

bool IsBlank(char c) {
    return VqCharClass::IsSpace(c);
}

bool EqualsNoCase(const char* a, const char* b, VqString::size_type n) {
    for (VqString::size_type i = 0; i < n; ++i)
        if (VqCharClass::ToLower(a[i]) != VqCharClass::ToLower(b[i])) return false;
    return true;
}

// Removes CR and LF; a TAB right after an LF becomes a SPACE. Shares the text when it has no
// line break; otherwise copies the runs between line breaks whole.
// The position of the first CR or LF from pos, or length.
VqString::size_type NextLineBreak(const char* p, VqString::size_type pos,
                                  VqString::size_type length) {
    const void* lf = std::memchr(p + pos, '\n', length - pos);
    const VqString::size_type end =
        lf != nullptr ? static_cast<VqString::size_type>(static_cast<const char*>(lf) - p) : length;
    const void* cr = std::memchr(p + pos, '\r', end - pos);
    return cr != nullptr ? static_cast<VqString::size_type>(static_cast<const char*>(cr) - p) : end;
}

VqString Unfolded(const VqString& text) {
    const char* p = text.data();
    const VqString::size_type length = text.length();
    VqString::size_type next = NextLineBreak(p, 0, length);
    if (next == length) return text;
    VqString out;
    out.reserve(length);
    VqString::size_type pos = 0;
    for (;;) {
        // Appending nothing would give the string a fresh buffer: skip empty runs.
        if (next > pos) out.append(p + pos, next - pos);
        if (next == length) break;
        pos = next;
        while (pos < length && (p[pos] == '\r' || p[pos] == '\n')) ++pos;
        if (pos < length && p[pos] == '\t' && p[pos - 1] == '\n') {
            out.append(" ", 1);
            ++pos;
        }
        next = NextLineBreak(p, pos, length);
    }
    return out;
}

}  // namespace

// RFC 822 section 4.1 "received": clauses introduced by keywords in a fixed order, then ';'
// and the date. Word based: a comment is one word, so a keyword inside it is no keyword.
void VqStamp::Parse() {
    isModified_ = false;
    VqString* clauses[] = {&from_, &by_, &via_, &with_, &id_, &for_};
    static const char* const kKeywords[] = {"from", "by", "via", "with", "id", "for"};
    for (VqString* clause : clauses) *clause = VqSharedEmpty();
    date_.Reset();
    date_.isModified_ = false;

    const VqString text = Unfolded(string_);
    const char* p = text.data();
    const VqString::size_type semicolon = text.rfind(';');
    VqString::size_type clauseEnd = text.length();
    if (semicolon != VqString::npos) {
        clauseEnd = semicolon;
        VqString::size_type dateStart = semicolon + 1;
        while (dateStart < text.length() && IsBlank(p[dateStart])) ++dateStart;
        SetText(date_, text.substr(dateStart));
        date_.Parse();
    } else {
        SetText(date_, VqSharedEmpty());
    }

    int state = 0;
    VqString::size_type first = 0;
    VqString::size_type last = 0;
    bool haveWords = false;
    auto store = [&]() {
        if (state > 0 && haveWords) clauses[state - 1]->assign(text, first, last - first);
        haveWords = false;
    };
    // The first ')' of the clause part after the last '(' word looked at, or clauseEnd when
    // there is none. Words only move forward, so each byte is searched at most once.
    VqString::size_type close = 0;
    bool closeKnown = false;
    VqString::size_type pos = 0;
    for (;;) {
        while (pos < clauseEnd && IsBlank(p[pos])) ++pos;
        if (pos >= clauseEnd) break;
        VqString::size_type end = pos + 1;
        bool comment = false;
        if (p[pos] == '(') {
            // A comment runs to the first ')' after it within the clause part; without one the
            // '(' starts an ordinary word.
            if (!closeKnown || close <= pos) {
                const void* found = std::memchr(p + pos + 1, ')', clauseEnd - pos - 1);
                close = found != nullptr
                            ? static_cast<VqString::size_type>(static_cast<const char*>(found) - p)
                            : clauseEnd;
                closeKnown = true;
            }
            if (close < clauseEnd) {
                end = close + 1;
                comment = true;
            }
        }
        if (!comment)
            while (end < clauseEnd && !IsBlank(p[end])) ++end;
        int keyword = 0;
        if (!comment && state < 6) {
            for (int k = state; k < 6; ++k) {
                const char* word = kKeywords[k];
                const VqString::size_type n =
                    static_cast<VqString::size_type>(std::char_traits<char>::length(word));
                if (end - pos == n && EqualsNoCase(p + pos, word, n)) {
                    keyword = k + 1;
                    break;
                }
            }
        }
        if (keyword != 0) {
            store();
            state = keyword;
        } else if (state > 0) {
            if (!haveWords) first = pos;
            last = end;
            haveWords = true;
        }
        pos = end;
    }
    store();
}

void VqStamp::Assemble() {
    if (!isModified_) return;
    date_.Assemble();
    VqString text;
    if (!from_.empty()) {
        text.append("from ");
        text.append(from_);
    }
    const VqString* clauses[] = {&by_, &via_, &with_, &id_, &for_};
    static const char* const kKeywords[] = {"by ", "via ", "with ", "id ", "for "};
    for (int i = 0; i < 5; ++i) {
        if (clauses[i]->empty()) continue;
        if (!text.empty()) text.append(" ");
        text.append(kKeywords[i]);
        text.append(*clauses[i]);
    }
    text.append("; ");
    text.append(date_.AsString());

    // Folded for a first line that starts after "Received: " (10 columns).
    const int offset = 10;
    VqString folded;
    VqString::size_type lineLength = 0;
    bool firstLine = true;
    const char* p = text.data();
    VqString::size_type pos = 0;
    for (;;) {
        while (pos < text.length() && IsBlank(p[pos])) ++pos;
        if (pos >= text.length()) break;
        VqString::size_type end = pos;
        while (end < text.length() && !IsBlank(p[end])) ++end;
        const VqString::size_type wordLength = end - pos;
        if (lineLength > 0 && wordLength + lineLength + (firstLine ? offset : 0) + 1 >= 76) {
            folded.append("\n ");
            lineLength = 0;
            firstLine = false;
        } else if (lineLength > 0) {
            folded.append(" ");
            ++lineLength;
        }
        folded.append(p + pos, wordLength);
        lineLength += wordLength;
        pos = end;
    }
    string_ = folded;
    isModified_ = false;
}
