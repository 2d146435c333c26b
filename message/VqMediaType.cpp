/*
 * Holds a Content-Type body as a type and a subtype, each kept both as written text and as an
 * enum, plus an owned list of parameters. Parse resets every field, reads type "/" subtype from
 * string_ and hands the tokenizer on to the parameter list for the rest, then derives both enums
 * from the texts. Assemble rebuilds string_ from the texts and parameters. The setters keep text
 * and enum in step through the matching conversion and then mark this body and its ancestors
 * modified. Boundary and Name read through the list into cached fields, and CreateBoundary stores
 * a fresh boundary through SetBoundary.
 */
#include "message/VqMediaType.h"

#include <ctime>
#include <new>

#include "message/VqCharClass.h"
#include "message/VqRfc1521Tokenizer.h"
#include "message/VqSequence.h"
#include "message/VqSharedEmpty.h"

VqMediaType::VqMediaType() {
    SetClass(kCidMediaType, "VqMediaType");
}

VqMediaType::VqMediaType(const VqString& str, VqMessageComponent* parent)
    : VqFieldBody(str, parent) {
    SetClass(kCidMediaType, "VqMediaType");
}

// Copies every field. parameters_ is already bound to this object by its member initializer, so
// CopyFrom gives the copied parameters this object as parent. The base copy leaves the new object
// without a parent.
VqMediaType::VqMediaType(const VqMediaType& other)
    : VqFieldBody(other),
      type_(other.type_),
      subtype_(other.subtype_),
      typeStr_(other.typeStr_),
      subtypeStr_(other.subtypeStr_),
      boundary_(other.boundary_),
      name_(other.name_) {
    parameters_.CopyFrom(other.parameters_);
}

VqMediaType& VqMediaType::operator=(const VqMediaType& other) {
    if (this != &other) {
        // The base assignment copies only the text and the modified flag, so this object keeps its
        // own parent and class tags.
        VqFieldBody::operator=(other);
        type_ = other.type_;
        subtype_ = other.subtype_;
        typeStr_ = other.typeStr_;
        subtypeStr_ = other.subtypeStr_;
        boundary_ = other.boundary_;
        name_ = other.name_;
        parameters_.CopyFrom(other.parameters_);
    }
    return *this;
}

VqMediaType::~VqMediaType() = default;

// The nothrow new goes to the pooled allocator's nothrow operator new, so running out of memory
// gives null instead of an exception.
VqMediaType* VqMediaType::NewMediaType(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqMediaType(str, parent);
}

VqMessageComponent* VqMediaType::Clone() const {
    return new VqMediaType(*this);
}

namespace {

// Lookup adds two to the index here, so the order must match TypeEnum from kTypeText onward.
const char* const kTypeNames[] = {"text",  "multipart", "message", "application",
                                  "image", "audio",     "video",   "model"};
// Indexed by the enum value itself. Entry 0 serves kTypeNull. Entry 1 is never read, because
// kTypeUnknown writes "Unknown". So kTypeMultipart (3) reads "Multipart".
const char* const kTypeWritten[] = {"Text",        "Text",  "Text",  "Multipart", "Message",
                                    "Application", "Image", "Audio", "Video",     "Model"};

// Lookup adds two to the index here, so the order must match SubtypeEnum from kSubtypePlain
// onward.
const char* const kSubtypeNames[] = {"plain",         "richtext",
                                     "enriched",      "html",
                                     "mixed",         "alternative",
                                     "digest",        "parallel",
                                     "rfc822",        "partial",
                                     "external-body", "postscript",
                                     "octet-stream",  "jpeg",
                                     "gif",           "basic",
                                     "mpeg",          "signed",
                                     "encrypted",     "rfc822-headers",
                                     "report",        "delivery-status",
                                     "related",       "appledouble",
                                     "applefile"};
// Indexed by the subtype minus two: kSubtypeHtml (5) reads entry 3, "HTML".
const char* const kSubtypeWritten[] = {"Plain",         "Richtext",
                                       "Enriched",      "HTML",
                                       "Mixed",         "Alternative",
                                       "Digest",        "Parallel",
                                       "Rfc822",        "Partial",
                                       "External-body", "Postscript",
                                       "Octet-stream",  "jpeg",
                                       "gif",           "basic",
                                       "mpeg",          "signed",
                                       "encrypted",     "rfc822-headers",
                                       "report",        "delivery-status",
                                       "related",       "appledouble",
                                       "applefile"};

// Text to enum: the first letter selects the candidates, then whole names compare ignoring
// case. Empty is null (0), anything else unknown (1); names map to 2, 3, ...
template <std::size_t N>
int Lookup(const VqString& text, const char* const (&names)[N]) {
    if (text.empty()) return 0;
    const char first = VqCharClass::ToLower(text[0]);
    // For "Multipart", the lowered first letter 'm' lets only "multipart" (i = 1) compare in full,
    // and it matches, giving 3, which is kTypeMultipart.
    for (std::size_t i = 0; i < N; ++i)
        if (names[i][0] == first && CompareNoCase(text, names[i]) == 0)
            return static_cast<int>(i) + 2;
    return 1;
}

}  // namespace

void VqMediaType::TypeEnumToStr() {
    // A null type is written as "Text", the default type.
    if (type_ == kTypeNull || (type_ >= kTypeText && type_ <= kTypeModel))
        typeStr_ = kTypeWritten[type_];
    else
        typeStr_ = "Unknown";
}

void VqMediaType::TypeStrToEnum() {
    type_ = Lookup(typeStr_, kTypeNames);
}

void VqMediaType::SubtypeEnumToStr() {
    // A missing subtype is written as "Plain", which goes with the Text default.
    if (subtype_ == kSubtypeNull)
        subtypeStr_ = "Plain";
    else if (subtype_ >= kSubtypePlain && subtype_ <= kSubtypeApplefile)
        subtypeStr_ = kSubtypeWritten[subtype_ - 2];
    else
        subtypeStr_ = "Unknown";
}

void VqMediaType::SubtypeStrToEnum() {
    subtype_ = Lookup(subtypeStr_, kSubtypeNames);
}

void VqMediaType::SetType(int type) {
    // The enum is set first, and the text is then rewritten from it, so the two always agree after
    // this call.
    type_ = type;
    TypeEnumToStr();
    SetModified();
}

void VqMediaType::SetSubtype(int subtype) {
    subtype_ = subtype;
    SubtypeEnumToStr();
    SetModified();
}

void VqMediaType::SetTypeStr(const VqString& text) {
    // The text is set first and the enum derived from it. An unrecognised word stays as written,
    // while the enum becomes kTypeUnknown.
    typeStr_ = text;
    TypeStrToEnum();
    SetModified();
}

void VqMediaType::SetSubtypeStr(const VqString& text) {
    subtypeStr_ = text;
    SubtypeStrToEnum();
    SetModified();
}

const VqString& VqMediaType::Boundary() {
    // Each call searches the parameters again and copies the result into boundary_, so the
    // returned reference points at a member rather than into the list. With no boundary parameter
    // the result is empty.
    return parameters_.ValueOf("boundary", boundary_);
}

const VqString& VqMediaType::Name() {
    return parameters_.ValueOf("name", name_);
}

void VqMediaType::SetBoundary(const VqString& boundary) {
    boundary_ = boundary;
    // The first matching parameter, found ignoring case, is updated in place. Otherwise a new one
    // is appended with this body as parent, and Add also marks the body modified.
    if (VqParameter* p = parameters_.Find("boundary")) {
        p->SetValue(boundary);
    } else {
        VqParameter* fresh = VqParameter::NewParameter(VqSharedEmpty(), this);
        // If the nothrow allocation fails, the parameter list stays unchanged.
        if (fresh != nullptr) {
            fresh->SetAttribute("boundary");
            fresh->SetValue(boundary);
            parameters_.Add(fresh);
        }
    }
    SetModified();
}

void VqMediaType::AddParameter(VqParameter* parameter) {
    parameters_.Add(parameter);
}

VqParameter* VqMediaType::RemoveParameterAt(int i) {
    return parameters_.RemoveAt(i);
}

void VqMediaType::DeleteAllParameters() {
    parameters_.DeleteAllMarked();
}

// RFC 1521 section 4: type "/" subtype *(";" parameter).
void VqMediaType::Parse() {
    // Every derived field is cleared first, so a re-parse never mixes old values with new ones.
    isModified_ = false;
    type_ = kTypeNull;
    subtype_ = kSubtypeNull;
    typeStr_ = VqSharedEmpty();
    subtypeStr_ = VqSharedEmpty();
    boundary_ = VqSharedEmpty();
    name_ = VqSharedEmpty();
    parameters_.DeleteAll();
    // Empty text leaves both type and subtype null.
    if (string_.empty()) return;
    VqRfc1521Tokenizer tkzr(string_);
    auto live = [&tkzr] {
        return tkzr.Type() != VqTokenizer::kNull && tkzr.Type() != VqTokenizer::kError;
    };
    while (live() && tkzr.Type() != VqTokenizer::kToken) ++tkzr;
    if (live()) {
        typeStr_ = tkzr.Token();
        ++tkzr;
        while (live() && !tkzr.IsSpecial('/')) ++tkzr;
        if (live()) {
            ++tkzr;
            // The subtype is taken only if the token right after '/' is a token. Otherwise the
            // subtype stays empty and parameter parsing starts from here.
            if (tkzr.Type() == VqTokenizer::kToken) {
                subtypeStr_ = tkzr.Token();
                ++tkzr;
            }
        }
        // Parameter parsing starts where the tokenizer stopped. After "text/plain" in "text/plain;
        // charset=us-ascii", the list picks up charset.
        parameters_.ParseFrom(string_, tkzr);
    }
    // The enums come from the texts: "TEXT/Html" gives kTypeText and kSubtypeHtml.
    TypeStrToEnum();
    SubtypeStrToEnum();
}

void VqMediaType::Assemble() {
    // A media type cannot be written without both parts, so the text becomes empty.
    if (typeStr_.empty() || subtypeStr_.empty()) {
        string_ = VqSharedEmpty();
        isModified_ = false;
        return;
    }
    VqString text(typeStr_);
    text.append("/");
    text.append(subtypeStr_);
    // For example, "multipart/mixed" with one boundary parameter x becomes multipart/mixed;
    // boundary="x".
    parameters_.AssembleInto(text, doFolding_);
    string_ = text;
    isModified_ = false;
}

void VqMediaType::CreateBoundary(unsigned level) {
    static const char kBase36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    VqString text("------------Boundary-");
    // Only the last two decimal digits of level are used: level 3 gives "03", and level 123 gives
    // "23".
    text += static_cast<char>('0' + level % 100 / 10);
    text += static_cast<char>('0' + level % 10);
    text.append("=_");
    auto now = static_cast<std::uint32_t>(std::time(nullptr));
    // Four base-36 digits of the current time are added, least significant first, so this part
    // repeats every 36^4 seconds.
    for (int i = 0; i < 4; ++i) {
        text += kBase36[now % 36];
        now /= 36;
    }
    // Park and Miller's minimal standard generator.
    std::uint64_t seed =
        (static_cast<std::uint64_t>(VqSequence::Next()) + 444444444u) % 2147483647u;
    // A zero seed would stay zero under the multiplication, so it is moved to 1.
    if (seed == 0) seed = 1;
    for (int draw = 0; draw < 4; ++draw) {
        // The product stays below 2^31 times 16807, well inside 64 bits.
        seed = seed * 16807u % 2147483647u;
        // Each draw adds four characters taken from bits 0, 6, 12 and 18. That makes 16 characters
        // in all and a 45-character boundary.
        for (int shift = 0; shift <= 18; shift += 6) text += kBase36[(seed >> shift) % 36];
    }
    SetBoundary(text);
}
