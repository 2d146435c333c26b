/*
 * Keeps a header block as an ordered list of owned VqField objects. Parse cuts string_ into folded
 * field texts and parses each one, and Assemble joins the fields' texts back. Lookup is by name,
 * ignoring case, and the first match wins. The named accessors go through Typed, which creates a
 * missing field and makes sure its body has the class the accessor returns. A cache of the
 * Received count and of the last Received position found must be dropped by ForgetReceived
 * whenever the field list or a field name changes; the mutators here and VqField do that.
 */
#include "message/VqHeaders.h"

#include <cstring>
#include <new>

#include "message/VqAddressList.h"
#include "message/VqDateTime.h"
#include "message/VqDispositionType.h"
#include "message/VqMailbox.h"
#include "message/VqMailboxList.h"
#include "message/VqMechanism.h"
#include "message/VqMediaType.h"
#include "message/VqMsgId.h"
#include "message/VqSharedEmpty.h"
#include "message/VqStamp.h"
#include "message/VqText.h"

namespace {

bool IsReceived(const VqField& field) {
    return EqualsNoCase(field.FieldNameStr(), "Received", 8);
}

}  // namespace

VqHeaders::VqHeaders() {
    SetClass(kCidHeaders, "VqHeaders");
}

VqHeaders::VqHeaders(const VqString& str, VqMessageComponent* parent)
    : VqMessageComponent(str, parent) {
    SetClass(kCidHeaders, "VqHeaders");
}

VqHeaders::VqHeaders(const VqHeaders& other) : VqMessageComponent(other) {
    fields_.CopyFrom(other.fields_);
}

VqHeaders& VqHeaders::operator=(const VqHeaders& other) {
    if (this != &other) {
        VqMessageComponent::operator=(other);
        ForgetReceived();
        fields_.CopyFrom(other.fields_);
    }
    return *this;
}

VqHeaders::~VqHeaders() = default;

VqHeaders* VqHeaders::NewHeaders(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqHeaders(str, parent);
}

VqMessageComponent* VqHeaders::Clone() const {
    return new VqHeaders(*this);
}

// Each field runs up to and including the next LF that is not followed by SPACE or TAB, so
// folded continuation lines stay inside their field (RFC 822 section 3.1.1).
void VqHeaders::Parse() {
    isModified_ = false;
    // The Received cache indexes into fields_, so it goes before the list is emptied.
    ForgetReceived();
    fields_.DeleteAll();
    const char* p = string_.data();
    const VqString::size_type len = string_.length();
    VqString::size_type pos = 0;
    while (pos < len) {
        VqString::size_type end = pos;
        for (;;) {
            // For "A: 1\n b\nC: 2" the first LF is followed by a space, so the field runs on to
            // the second LF. The fields are "A: 1\n b\n" and "C: 2", and the last one ends at the
            // end of the text.
            const VqString::size_type lf = string_.find('\n', end);
            if (lf == VqString::npos) {
                end = len;
                break;
            }
            end = lf + 1;
            if (end >= len || (p[end] != ' ' && p[end] != '\t')) break;
        }
        VqField* field = VqField::NewField(string_.substr(pos, end - pos), this);
        // A field that cannot be made or appended ends parsing; the rest of the text gets no
        // fields.
        if (field == nullptr) break;
        field->Parse();
        if (!fields_.Append(field)) break;
        pos = end;
    }
}

void VqHeaders::Assemble() {
    if (!isModified_) return;
    VqString text;
    fields_.AssembleInto(text, "", false);
    string_ = text;
    isModified_ = false;
}

VqField* VqHeaders::FindField(const char* name) const {
    // A null name finds nothing. Only the first field with the name is returned, so later
    // duplicates are reached by index.
    if (name == nullptr) return nullptr;
    const auto length = static_cast<VqString::size_type>(std::strlen(name));
    for (int i = 0; i < NumFields(); ++i)
        if (EqualsNoCase(FieldAt(i).FieldNameStr(), name, length)) return &FieldAt(i);
    return nullptr;
}

VqField* VqHeaders::FindField(const VqString& name) const {
    for (int i = 0; i < NumFields(); ++i)
        if (EqualsNoCase(FieldAt(i).FieldNameStr(), name)) return &FieldAt(i);
    return nullptr;
}

VqFieldBody& VqHeaders::FieldBody(const VqString& name) {
    VqField* field = FindField(name);
    // A missing field is made and appended, which marks the block modified. Unlike the New*
    // factories, this path throws std::bad_alloc when memory runs out.
    if (field == nullptr) {
        field = VqField::NewField(VqSharedEmpty(), this);
        if (field == nullptr) throw std::bad_alloc();
        field->SetFieldNameStr(name);
        AddField(field);
    }
    // The body is made from empty text, not from the field's body text, so a field whose body was
    // dropped by SetFieldBodyStr gets an empty body of its name's class.
    if (field->FieldBody() == nullptr) {
        VqFieldBody* body = VqField::CreateFieldBody(name, VqSharedEmpty(), field);
        if (body == nullptr) throw std::bad_alloc();
        field->SetFieldBody(body);
    }
    return *field->FieldBody();
}

void VqHeaders::ForgetReceived() const {
    // 0 and -1 mean nothing is cached; the members change from const methods, so they are mutable.
    receivedCacheN_ = 0;
    receivedCacheIndex_ = -1;
    receivedCount_ = -1;
}

void VqHeaders::AddField(VqField* field) {
    ForgetReceived();
    fields_.Append(field);
    SetModified();
}

void VqHeaders::AddFieldAt(int pos, VqField* field) {
    ForgetReceived();
    fields_.Insert(pos, field);
    SetModified();
}

VqField* VqHeaders::RemoveFieldAt(int i) {
    VqField* field = fields_.Remove(i);
    ForgetReceived();
    SetModified();
    return field;
}

void VqHeaders::DeleteAllFields() {
    ForgetReceived();
    fields_.DeleteAll();
    SetModified();
}

int VqHeaders::NumReceived() const {
    // -1 marks an unknown count; the scanned count is kept until ForgetReceived.
    if (receivedCount_ >= 0) return receivedCount_;
    int count = 0;
    for (int i = 0; i < NumFields(); ++i)
        if (IsReceived(FieldAt(i))) ++count;
    receivedCount_ = count;
    return count;
}

namespace {

// The typed body of a well-known field. A body of another class (set by a caller) is replaced
// by one of the right class made from the field's body text, so the cast is always sound.
template <typename T>
T& Typed(VqHeaders& headers, const char* name) {
    // The usual case first: the field is there with its body of the right class.
    if (VqField* field = headers.FindField(name))
        if (T* typed = dynamic_cast<T*>(field->FieldBody())) return *typed;
    // Otherwise FieldBody creates whatever is missing. For the names the accessors pass, the
    // factory makes the class they return, so a new body already fits.
    VqFieldBody& body = headers.FieldBody(name);
    if (T* typed = dynamic_cast<T*>(&body)) return *typed;
    // FieldBody has just made sure the field exists, so this lookup cannot fail.
    VqField& field = *headers.FindField(name);
    VqFieldBody* fresh = VqField::CreateFieldBody(name, field.FieldBodyStr(), &field);
    T* typed = dynamic_cast<T*>(fresh);
    // For the names used below the factory makes the right class, so null here comes only from a
    // failed allocation.
    if (typed == nullptr) {
        delete fresh;
        throw std::bad_alloc();
    }
    // The fresh body is parsed from the field's text before it replaces the old one, which
    // SetFieldBody deletes while marking the field modified.
    typed->Parse();
    field.SetFieldBody(typed);
    return *typed;
}

}  // namespace

VqStamp& VqHeaders::ReceivedAt(int n) {
    // n counts from 1. An n below 1, no nth Received field, or an nth body that is not a VqStamp
    // all fall back to the first Received field, which is made if absent.
    if (n >= 1) {
        int seen = 0;
        int i = 0;
        // The search resumes at the last hit when n is at least that hit's rank; seen starts one
        // short because the loop counts the cached field again. After ReceivedAt(2) hit index 5,
        // ReceivedAt(3) starts at 5 with seen 1, counts 2 there and returns at the next Received
        // field.
        if (receivedCacheN_ > 0 && n >= receivedCacheN_) {
            seen = receivedCacheN_ - 1;
            i = receivedCacheIndex_;
        }
        for (; i < NumFields(); ++i) {
            VqField& field = FieldAt(i);
            if (!IsReceived(field) || ++seen != n) continue;
            receivedCacheN_ = n;
            receivedCacheIndex_ = i;
            // A Received field left without a body gets one made from empty text.
            if (field.FieldBody() == nullptr) {
                VqFieldBody* body = VqField::CreateFieldBody("Received", VqSharedEmpty(), &field);
                if (body == nullptr) throw std::bad_alloc();
                field.SetFieldBody(body);
            }
            if (auto* stamp = dynamic_cast<VqStamp*>(field.FieldBody())) return *stamp;
            break;
        }
    }
    return Received();
}

bool VqHeaders::HasBcc() const {
    return HasField("bcc");
}
VqAddressList& VqHeaders::Bcc() {
    // Like every accessor below, appends a field named exactly as written here when none exists.
    return Typed<VqAddressList>(*this, "Bcc");
}

bool VqHeaders::HasCc() const {
    return HasField("cc");
}
VqAddressList& VqHeaders::Cc() {
    return Typed<VqAddressList>(*this, "Cc");
}

bool VqHeaders::HasComments() const {
    return HasField("comments");
}
VqText& VqHeaders::Comments() {
    return Typed<VqText>(*this, "Comments");
}

bool VqHeaders::HasDate() const {
    return HasField("date");
}
VqDateTime& VqHeaders::Date() {
    return Typed<VqDateTime>(*this, "Date");
}

bool VqHeaders::HasEncrypted() const {
    return HasField("encrypted");
}
VqText& VqHeaders::Encrypted() {
    return Typed<VqText>(*this, "Encrypted");
}

bool VqHeaders::HasFrom() const {
    return HasField("from");
}
VqMailboxList& VqHeaders::From() {
    return Typed<VqMailboxList>(*this, "From");
}

bool VqHeaders::HasInReplyTo() const {
    return HasField("in-reply-to");
}
VqText& VqHeaders::InReplyTo() {
    return Typed<VqText>(*this, "In-Reply-To");
}

bool VqHeaders::HasKeywords() const {
    return HasField("keywords");
}
VqText& VqHeaders::Keywords() {
    return Typed<VqText>(*this, "Keywords");
}

bool VqHeaders::HasMessageId() const {
    return HasField("message-id");
}
VqMsgId& VqHeaders::MessageId() {
    return Typed<VqMsgId>(*this, "Message-ID");
}

bool VqHeaders::HasReceived() const {
    return HasField("received");
}
// The first Received field; ReceivedAt falls back here.
VqStamp& VqHeaders::Received() {
    return Typed<VqStamp>(*this, "Received");
}

bool VqHeaders::HasReferences() const {
    return HasField("references");
}
VqText& VqHeaders::References() {
    return Typed<VqText>(*this, "References");
}

bool VqHeaders::HasReplyTo() const {
    return HasField("reply-to");
}
VqAddressList& VqHeaders::ReplyTo() {
    return Typed<VqAddressList>(*this, "Reply-To");
}

bool VqHeaders::HasResentBcc() const {
    return HasField("resent-bcc");
}
VqAddressList& VqHeaders::ResentBcc() {
    return Typed<VqAddressList>(*this, "Resent-Bcc");
}

bool VqHeaders::HasResentCc() const {
    return HasField("resent-cc");
}
VqAddressList& VqHeaders::ResentCc() {
    return Typed<VqAddressList>(*this, "Resent-Cc");
}

bool VqHeaders::HasResentDate() const {
    return HasField("resent-date");
}
VqDateTime& VqHeaders::ResentDate() {
    return Typed<VqDateTime>(*this, "Resent-Date");
}

bool VqHeaders::HasResentFrom() const {
    return HasField("resent-from");
}
VqMailboxList& VqHeaders::ResentFrom() {
    return Typed<VqMailboxList>(*this, "Resent-From");
}

bool VqHeaders::HasResentMessageId() const {
    return HasField("resent-message-id");
}
VqMsgId& VqHeaders::ResentMessageId() {
    return Typed<VqMsgId>(*this, "Resent-Message-ID");
}

bool VqHeaders::HasResentReplyTo() const {
    return HasField("resent-reply-to");
}
VqAddressList& VqHeaders::ResentReplyTo() {
    return Typed<VqAddressList>(*this, "Resent-Reply-To");
}

bool VqHeaders::HasResentSender() const {
    return HasField("resent-sender");
}
VqMailbox& VqHeaders::ResentSender() {
    return Typed<VqMailbox>(*this, "Resent-Sender");
}

bool VqHeaders::HasResentTo() const {
    return HasField("resent-to");
}
// Resent-To has no entry in the factory, so its body is plain VqText.
VqText& VqHeaders::ResentTo() {
    return Typed<VqText>(*this, "Resent-To");
}

bool VqHeaders::HasReturnPath() const {
    return HasField("return-path");
}
VqMailbox& VqHeaders::ReturnPath() {
    return Typed<VqMailbox>(*this, "Return-Path");
}

bool VqHeaders::HasDispositionNotificationTo() const {
    return HasField("Disposition-Notification-To");
}
VqText& VqHeaders::DispositionNotificationTo() {
    return Typed<VqText>(*this, "Disposition-Notification-To");
}

bool VqHeaders::HasSender() const {
    return HasField("sender");
}
VqMailbox& VqHeaders::Sender() {
    return Typed<VqMailbox>(*this, "Sender");
}

bool VqHeaders::HasSubject() const {
    return HasField("subject");
}
VqText& VqHeaders::Subject() {
    return Typed<VqText>(*this, "Subject");
}

bool VqHeaders::HasTo() const {
    return HasField("to");
}
VqAddressList& VqHeaders::To() {
    return Typed<VqAddressList>(*this, "To");
}

bool VqHeaders::HasApproved() const {
    return HasField("approved");
}
VqText& VqHeaders::Approved() {
    return Typed<VqText>(*this, "Approved");
}

bool VqHeaders::HasControl() const {
    return HasField("control");
}
VqText& VqHeaders::Control() {
    return Typed<VqText>(*this, "Control");
}

bool VqHeaders::HasDistribution() const {
    return HasField("distribution");
}
VqText& VqHeaders::Distribution() {
    return Typed<VqText>(*this, "Distribution");
}

bool VqHeaders::HasExpires() const {
    return HasField("expires");
}
VqText& VqHeaders::Expires() {
    return Typed<VqText>(*this, "Expires");
}

bool VqHeaders::HasFollowupTo() const {
    return HasField("followup-to");
}
VqText& VqHeaders::FollowupTo() {
    // A missing field is created under this exact spelling, "followup-to".
    return Typed<VqText>(*this, "followup-to");
}

bool VqHeaders::HasLines() const {
    return HasField("lines");
}
VqText& VqHeaders::Lines() {
    return Typed<VqText>(*this, "Lines");
}

bool VqHeaders::HasNewsgroups() const {
    return HasField("newsgroups");
}
VqText& VqHeaders::Newsgroups() {
    return Typed<VqText>(*this, "Newsgroups");
}

bool VqHeaders::HasOrganization() const {
    return HasField("organization");
}
VqText& VqHeaders::Organization() {
    return Typed<VqText>(*this, "Organization");
}

bool VqHeaders::HasPath() const {
    return HasField("path");
}
VqText& VqHeaders::Path() {
    return Typed<VqText>(*this, "Path");
}

bool VqHeaders::HasSummary() const {
    return HasField("summary");
}
VqText& VqHeaders::Summary() {
    return Typed<VqText>(*this, "Summary");
}

bool VqHeaders::HasXref() const {
    return HasField("xref");
}
VqText& VqHeaders::Xref() {
    return Typed<VqText>(*this, "Xref");
}

bool VqHeaders::HasContentDescription() const {
    return HasField("content-description");
}
VqText& VqHeaders::ContentDescription() {
    return Typed<VqText>(*this, "Content-Description");
}

bool VqHeaders::HasContentId() const {
    return HasField("content-id");
}
VqMsgId& VqHeaders::ContentId() {
    // Created fields are named "Content-Id", as spelled here.
    return Typed<VqMsgId>(*this, "Content-Id");
}

bool VqHeaders::HasContentTransferEncoding() const {
    return HasField("content-transfer-encoding");
}
VqMechanism& VqHeaders::ContentTransferEncoding() {
    return Typed<VqMechanism>(*this, "Content-Transfer-Encoding");
}

bool VqHeaders::HasContentType() const {
    return HasField("content-type");
}
VqMediaType& VqHeaders::ContentType() {
    return Typed<VqMediaType>(*this, "Content-Type");
}

bool VqHeaders::HasMimeVersion() const {
    return HasField("mime-version");
}
VqText& VqHeaders::MimeVersion() {
    return Typed<VqText>(*this, "MIME-Version");
}

bool VqHeaders::HasContentDisposition() const {
    return HasField("content-disposition");
}
VqDispositionType& VqHeaders::ContentDisposition() {
    // Content-Disposition maps to VqDispositionType in the factory, so a new field gets that class
    // directly.
    return Typed<VqDispositionType>(*this, "Content-Disposition");
}
