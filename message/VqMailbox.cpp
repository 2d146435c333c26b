/*
 * Parses one mailbox from its stored text into display name, route, local part and domain, and
 * writes those parts back as text. Parse runs the RFC 822 tokenizer through a small state machine
 * and then derives the decoded name. Assemble rebuilds the text only after a setter or SetModified
 * has marked the mailbox modified. The written name, the decoded name and its charset are kept in
 * step either by DecodeFullName or by the three-argument SetFullName, which stores the decoded
 * form directly.
 */
#include "message/VqMailbox.h"

#include <new>

#include "message/VqCodec.h"
#include "message/VqRfc822Tokenizer.h"
#include "message/VqSharedEmpty.h"
#include "message/VqText.h"
#include "message/VqTextRun.h"

VqMailbox::VqMailbox() {
    SetClass(kCidMailbox, "VqMailbox");
}

VqMailbox::VqMailbox(const VqString& str, VqMessageComponent* parent) : VqAddress(str, parent) {
    SetClass(kCidMailbox, "VqMailbox");
}

VqMailbox::VqMailbox(const VqMailbox& other) = default;

VqMailbox& VqMailbox::operator=(const VqMailbox& other) = default;

VqMailbox::~VqMailbox() = default;

VqMailbox* VqMailbox::NewMailbox(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqMailbox(str, parent);
}

VqMessageComponent* VqMailbox::Clone() const {
    return new VqMailbox(*this);
}

void VqMailbox::SetRoute(const VqString& route) {
    route_ = route;
    SetModified();
}

void VqMailbox::SetLocalPart(const VqString& localPart) {
    localPart_ = localPart;
    SetModified();
}

void VqMailbox::SetDomain(const VqString& domain) {
    domain_ = domain;
    SetModified();
}

void VqMailbox::SetFullName(const VqString& name) {
    fullName_ = name;
    // Recomputes the decoded name and charset from the new written form so GetFullName stays in
    // step with it.
    DecodeFullName();
    SetModified();
}

void VqMailbox::SetFullName(const VqString& name, const VqString& charset, int encoding) {
    // The decoded name and charset are stored as given and only the written form is derived here,
    // so GetFullName returns them without a decode pass.
    fullNameDecoded_ = name;
    fullNameCharset_ = charset;
    // Builds one encoded word with the charset between the first two question marks and the
    // encoding letter between the next two; any other encoding value stores the name unencoded.
    if (encoding == 'Q' || encoding == 'q' || encoding == 'B' || encoding == 'b') {
        const bool q = encoding == 'Q' || encoding == 'q';
        VqString text("=?");
        text.append(charset);
        text.append(q ? "?Q?" : "?B?");
        text.append(q ? VqCodec::EncodeQ(name) : VqCodec::EncodeBase64(name, false));
        text.append("?=");
        fullName_ = text;
    } else {
        fullName_ = name;
    }
    SetModified();
}

void VqMailbox::GetFullName(VqString& name, VqString& charset) const {
    name = fullNameDecoded_;
    charset = fullNameCharset_;
}

// The name is read as unstructured text; decoded words are joined by one SPACE except between
// two encoded words (RFC 2047 section 6.2), and the charset is that of the first word that is
// not US-ASCII.
void VqMailbox::DecodeFullName() {
    // Both results start empty, so an empty name leaves them empty, and a name without encoded
    // words leaves the charset empty.
    fullNameDecoded_ = VqSharedEmpty();
    fullNameCharset_ = VqSharedEmpty();
    if (fullName_.empty()) return;
    if (fullName_.find("=?", 0, 2) == VqString::npos) {
        // No encoded word: the words of the name joined by one SPACE, as the text parser would
        // give them, without building its word list.
        VqTextRun words(fullName_);
        const char* p = fullName_.data();
        const VqString::size_type n = fullName_.length();
        VqString::size_type pos = 0;
        VqString::size_type end = 0;
        // NextWord gives the bounds of the next word at or after pos; setting pos to end resumes
        // after it, and the loop ends when no word is left.
        while (VqText::NextWord(p, n, pos, end)) {
            if (!words.Empty()) words.AddText(" ");
            words.AddPiece(pos, end - pos);
            pos = end;
        }
        if (!words.Empty()) words.AssignTo(fullNameDecoded_);
        return;
    }
    VqText text(fullName_, nullptr);
    text.Parse();
    bool previousEncoded = false;
    for (int i = 0; i < text.NumEncodedWords(); ++i) {
        const VqEncodedWord& word = text.EncodedWordAt(i);
        // Example: the words =?x?Q?a?=, =?x?Q?b?= and a plain c give "ab c", with no SPACE between
        // the two encoded words and one SPACE before the plain word.
        if (i > 0 && !(previousEncoded && word.IsEncoded())) fullNameDecoded_.append(" ");
        if (i == 0)
            fullNameDecoded_ = word.DecodedText();
        else
            fullNameDecoded_.append(word.DecodedText());
        if (fullNameCharset_.empty() && CompareNoCase(word.Charset(), "us-ascii") != 0)
            fullNameCharset_ = word.Charset();
        previousEncoded = word.IsEncoded();
    }
}

namespace {

// Unfolds: CR LF becomes one SPACE, a lone CR or LF becomes one SPACE.
void Unfold(VqString& s) {
    // Returns without copying when there is no CR or LF.
    if (s.find_first_of("\r\n") == VqString::npos) return;
    VqString out;
    out.reserve(s.length());
    for (VqString::size_type i = 0; i < s.length(); ++i) {
        const char c = s[i];
        if (c == '\r')
            out += ' ';
        else if (c == '\n')
            out.append(i > 0 && s[i - 1] == '\r' ? "" : " ");
        else
            out += c;
    }
    s = out;
}

}  // namespace

// RFC 822 section 6.1, read leniently: phrase "<" [route ":"] local-part "@" domain ">", or a
// bare local-part "@" domain with an optional comment as display name.
void VqMailbox::Parse() {
    // Cleared first so the parts read here count as matching string_.
    isModified_ = false;
    VqTextRun phrase(string_);
    VqTextRun route(string_);
    VqTextRun localPart(string_);
    VqTextRun domain(string_);
    // The last comment, delimiters stripped, as a piece of the text.
    VqString::size_type commentStart = 0;
    VqString::size_type commentLength = 0;
    // Stays true until a '<' is seen, and decides whether the name comes from the phrase or from
    // the last comment.
    bool bare = true;
    // The states are 0 for a phrase or bare local part, 1 just after '<', 2 for the source route,
    // 3 for the local part, 4 for the domain and 5 after '>', which is ignored.
    int state = 0;
    VqRfc822Tokenizer tkzr(string_);
    for (int type = tkzr.Type(); type != VqTokenizer::kNull && type != VqTokenizer::kError;
         type = ++tkzr) {
        const bool word = type == VqTokenizer::kAtom || type == VqTokenizer::kQuotedString;
        const char special = type == VqTokenizer::kSpecial ? tkzr.TokenChar() : '\0';
        // Comments count only outside the brackets or in the domain, and a later one replaces an
        // earlier one; in states 1 to 3 they fall to the switch, which ignores them.
        if (type == VqTokenizer::kComment && (state == 0 || state == 4 || state == 5)) {
            tkzr.StripDelimiters();
            commentStart = tkzr.TokenStart();
            commentLength = tkzr.TokenLength();
            continue;
        }
        switch (state) {
            case 0:
                // Words and dots go to both the phrase and the local part, because whether they
                // are a display name or a bare local part is known only at the next '<' or '@'.
                if (word) {
                    if (!phrase.Empty()) phrase.AddText(" ");
                    phrase.AddToken(tkzr);
                    localPart.AddToken(tkzr);
                } else if (special == '.') {
                    localPart.AddToken(tkzr);
                } else if (special == '<') {
                    localPart.Clear();
                    bare = false;
                    state = 1;
                } else if (special == '@') {
                    state = 4;
                }
                break;
            case 1:
                // A '@' right after '<' starts a source route, and the '@' itself is kept in
                // route.
                if (special == '@') {
                    route.AddToken(tkzr);
                    state = 2;
                } else if (word) {
                    localPart.Clear();
                    localPart.AddToken(tkzr);
                    state = 3;
                }
                break;
            case 2:
                if (special == ':')
                    state = 3;
                else if (special == ',' || special == '.' || special == '@' ||
                         type == VqTokenizer::kAtom || type == VqTokenizer::kDomainLiteral)
                    route.AddToken(tkzr);
                break;
            case 3:
                if (special == '@')
                    state = 4;
                else if (special == '.' || word)
                    localPart.AddToken(tkzr);
                break;
            case 4:
                // A bare address followed by a bracketed one ("a@b.c <a@b.c>"): the bracketed
                // address is the mailbox, so the words read so far must not run into its domain.
                if (special == '<') {
                    localPart.Clear();
                    domain.Clear();
                    bare = false;
                    state = 1;
                } else if (special == '>')
                    state = 5;
                else if (special == '.' || type == VqTokenizer::kAtom ||
                         type == VqTokenizer::kDomainLiteral)
                    domain.AddToken(tkzr);
                break;
            default:
                break;
        }
    }
    route.AssignTo(route_);
    localPart.AssignTo(localPart_);
    domain.AssignTo(domain_);
    if (!bare && !phrase.Empty())
        phrase.AssignTo(fullName_);
    else
        fullName_.assign(string_, commentStart, commentLength);
    // The decoded name is taken from the name before its CR and LF are unfolded.
    DecodeFullName();
    Unfold(fullName_);
    Unfold(localPart_);
    // Route and name are optional; a mailbox is valid only with both a local part and a domain.
    isValid_ = !localPart_.empty() && !domain_.empty();
}

void VqMailbox::Assemble() {
    // An unmodified mailbox keeps string_ exactly as parsed or set.
    if (!isModified_) return;
    // Without a local part or domain nothing is written: string_ is emptied and the mailbox is
    // marked invalid.
    if (localPart_.empty() || domain_.empty()) {
        isValid_ = false;
        string_ = VqSharedEmpty();
        isModified_ = false;
        return;
    }
    VqString text;
    if (!fullName_.empty()) {
        text.append(fullName_);
        text.append(" ");
    }
    text.append("<");
    if (!route_.empty()) {
        text.append(route_);
        text.append(":");
    }
    text.append(localPart_);
    text.append("@");
    text.append(domain_);
    text.append(">");
    string_ = text;
    isValid_ = true;
    isModified_ = false;
}
