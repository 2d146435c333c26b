/*
 * Represents one header field line. Parse splits it at the first colon into a trimmed name and
 * body text, then asks the name-keyed factory for a typed body object and parses it. Assemble
 * writes "name: body" plus LF, refreshing the body text from the body object when there is one. A
 * name change tells an owning VqHeaders to drop its Received cache. The body object is owned and
 * is reparented to this field on copy and on set.
 */
#include "message/VqField.h"

#include <new>

#include "message/VqAddressList.h"
#include "message/VqCharClass.h"
#include "message/VqDateTime.h"
#include "message/VqDispositionType.h"
#include "message/VqHeaders.h"
#include "message/VqMailbox.h"
#include "message/VqMailboxList.h"
#include "message/VqMechanism.h"
#include "message/VqMediaType.h"
#include "message/VqMsgId.h"
#include "message/VqSharedEmpty.h"
#include "message/VqStamp.h"
#include "message/VqText.h"

VqField::VqField() {
    SetClass(kCidField, "VqField");
}

VqField::VqField(const VqString& str, VqMessageComponent* parent)
    : VqMessageComponent(str, parent) {
    SetClass(kCidField, "VqField");
}

VqField::VqField(const VqField& other)
    : VqMessageComponent(other),
      fieldName_(other.fieldName_),
      fieldBodyText_(other.fieldBodyText_) {
    if (other.fieldBody_ != nullptr) {
        // Deep copy: the clone becomes this field's own body, with this field as parent.
        fieldBody_ = static_cast<VqFieldBody*>(other.fieldBody_->Clone());
        fieldBody_->SetParent(this);
    }
}

VqField& VqField::operator=(const VqField& other) {
    if (this != &other) {
        VqMessageComponent::operator=(other);
        fieldName_ = other.fieldName_;
        // The name may change to or from Received, so the owning block's cached Received positions
        // must go.
        NameChanged();
        fieldBodyText_ = other.fieldBodyText_;
        delete fieldBody_;
        fieldBody_ = nullptr;
        if (other.fieldBody_ != nullptr) {
            fieldBody_ = static_cast<VqFieldBody*>(other.fieldBody_->Clone());
            fieldBody_->SetParent(this);
        }
    }
    return *this;
}

VqField::~VqField() {
    delete fieldBody_;
}

VqField* VqField::NewField(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqField(str, parent);
}

VqMessageComponent* VqField::Clone() const {
    return new VqField(*this);
}

// Splits "Name: body LF" (RFC 822 section 3.2). The name keeps leading white space but loses
// trailing white space; the body loses the blanks after the colon, the field's final LF (only
// when there is one, so a last field without line end loses no byte) and trailing white space.
void VqField::Parse() {
    isModified_ = false;
    const VqString::size_type len = string_.length();
    const char* p = string_.data();
    // For "Subject:  Hi there \n" the name is "Subject"; the body starts after the two blanks and
    // loses the LF and the last space, giving "Hi there". Without a colon the whole trimmed text
    // is the name and the body is empty.
    VqString::size_type colon = string_.find(':');
    VqString::size_type nameEnd = colon == VqString::npos ? len : colon;
    while (nameEnd > 0 && VqCharClass::IsSpace(p[nameEnd - 1])) --nameEnd;
    fieldName_.assign(string_, 0, nameEnd);
    NameChanged();
    if (colon == VqString::npos) {
        fieldBodyText_ = VqSharedEmpty();
    } else {
        VqString::size_type first = colon + 1;
        while (first < len && (p[first] == ' ' || p[first] == '\t')) ++first;
        VqString::size_type last = len;
        if (last > first && p[last - 1] == '\n') --last;
        while (last > first && VqCharClass::IsSpace(p[last - 1])) --last;
        fieldBodyText_.assign(string_, first, last > first ? last - first : 0);
    }
    // The old body is deleted before a new one is made from the new text. MakeFieldBody may return
    // null when memory runs out, and then Assemble falls back to fieldBodyText_.
    delete fieldBody_;
    fieldBody_ = MakeFieldBody(fieldName_, fieldBodyText_, this, true);
    if (fieldBody_ != nullptr) fieldBody_->Parse();
}

void VqField::Assemble() {
    // Only a modified field is rebuilt, and then always with ": " and a bare LF, so the original
    // spacing and line end are not kept.
    if (!isModified_) return;
    if (fieldBody_ != nullptr) {
        fieldBody_->Assemble();
        fieldBodyText_ = fieldBody_->AsString();
    }
    VqString text(fieldName_);
    text.append(": ");
    text.append(fieldBodyText_);
    text.append("\n");
    string_ = text;
    isModified_ = false;
}

void VqField::SetFieldNameStr(const VqString& name) {
    fieldName_ = name;
    NameChanged();
    SetModified();
}

// The header block that owns this field counts its Received fields by name.
void VqField::NameChanged() const {
    if (parent_ != nullptr && parent_->ClassId() == kCidHeaders)
        static_cast<const VqHeaders*>(parent_)->ForgetReceived();
}

void VqField::SetFieldBodyStr(const VqString& text) {
    fieldBodyText_ = text;
    // With no body object, Assemble writes the text as given.
    delete fieldBody_;
    fieldBody_ = nullptr;
    SetModified();
}

void VqField::SetFieldBody(VqFieldBody* body) {
    // Passing the current body keeps it alive; null is allowed and leaves only the text.
    if (body != fieldBody_) {
        delete fieldBody_;
        fieldBody_ = body;
    }
    if (fieldBody_ != nullptr) fieldBody_->SetParent(this);
    SetModified();
}

namespace {

template <VqString::size_type N>
bool Is(const VqString& name, const char (&lower)[N]) {
    // N counts the literal's NUL, so N - 1 is its length.
    return EqualsNoCase(name, lower, N - 1);
}

}  // namespace

VqFieldBody* VqField::CreateFieldBody(const VqString& name, const VqString& text,
                                      VqMessageComponent* parent) {
    // Passes toParse as false, so a Received body is made by NewStamp rather than NewStampToParse.
    return MakeFieldBody(name, text, parent, false);
}

// toParse: the caller parses the body at once, so a stamp need not be dated now first.
VqFieldBody* VqField::MakeFieldBody(const VqString& name, const VqString& text,
                                    VqMessageComponent* parent, bool toParse) {
    // The lowered first letter narrows the compares. Names not listed below fall through to
    // VqText. A factory that returns null on low memory has its null passed straight back.
    switch (VqCharClass::ToLower(name[0])) {
        case 'b':
            if (Is(name, "bcc")) return VqAddressList::NewAddressList(text, parent);
            break;
        case 'c':
            if (Is(name, "cc")) return VqAddressList::NewAddressList(text, parent);
            if (Is(name, "content-id")) return VqMsgId::NewMsgId(text, parent);
            if (Is(name, "content-type")) return VqMediaType::NewMediaType(text, parent);
            if (Is(name, "content-transfer-encoding"))
                return VqMechanism::NewMechanism(text, parent);
            if (Is(name, "content-disposition"))
                return VqDispositionType::NewDispositionType(text, parent);
            break;
        case 'd':
            if (Is(name, "date")) return VqDateTime::NewDateTime(text, parent);
            break;
        case 'f':
            if (Is(name, "from")) return VqMailboxList::NewMailboxList(text, parent);
            break;
        case 'm':
            if (Is(name, "message-id")) return VqMsgId::NewMsgId(text, parent);
            break;
        case 'r':
            // Received first: it is the most frequent of these names.
            if (Is(name, "received"))
                return toParse ? VqStamp::NewStampToParse(text, parent)
                               : VqStamp::NewStamp(text, parent);
            if (Is(name, "reply-to") || Is(name, "resent-bcc") || Is(name, "resent-cc") ||
                Is(name, "resent-reply-to"))
                return VqAddressList::NewAddressList(text, parent);
            if (Is(name, "resent-from")) return VqMailboxList::NewMailboxList(text, parent);
            if (Is(name, "resent-sender") || Is(name, "return-path"))
                return VqMailbox::NewMailbox(text, parent);
            if (Is(name, "resent-date")) return VqDateTime::NewDateTime(text, parent);
            if (Is(name, "resent-message-id")) return VqMsgId::NewMsgId(text, parent);
            break;
        case 's':
            if (Is(name, "sender")) return VqMailbox::NewMailbox(text, parent);
            break;
        case 't':
            if (Is(name, "to")) return VqAddressList::NewAddressList(text, parent);
            break;
        default:
            break;
    }
    return VqText::NewText(text, parent);
}
