// VqHeaders: the header block of a message or body part: the ordered list of its fields, lookup
// by name (ignoring case), and typed accessors for the well-known fields. A typed accessor
// creates the field (empty, appended at the end) when the message has none, so check with the
// matching Has accessor first when only reading.
// Owned by its entity; same threading rules as VqMessageComponent. FieldAt and RemoveFieldAt
// throw VqBoundsException for an index outside 0 .. NumFields() - 1.
#pragma once

#include "message/VqComponentList.h"
#include "message/VqField.h"
#include "message/VqMessageComponent.h"

class VqAddressList;
class VqDateTime;
class VqDispositionType;
class VqMailbox;
class VqMailboxList;
class VqMechanism;
class VqMediaType;
class VqMsgId;
class VqStamp;
class VqText;

class VqHeaders : public VqMessageComponent {
public:
    VqHeaders();
    VqHeaders(const VqString& str, VqMessageComponent* parent = nullptr);
    VqHeaders(const VqHeaders& other);
    VqHeaders& operator=(const VqHeaders& other);
    ~VqHeaders() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqHeaders* NewHeaders(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    int NumFields() const { return fields_.Count(); }
    VqField& FieldAt(int i) const { return fields_.At(i); }
    // The first field of that name (ignoring case), or null. A null name finds nothing.
    VqField* FindField(const char* name) const;
    VqField* FindField(const VqString& name) const;
    bool HasField(const char* name) const { return FindField(name) != nullptr; }
    bool HasField(const VqString& name) const { return FindField(name) != nullptr; }
    // The body of the first field of that name; creates the field or its body when missing.
    VqFieldBody& FieldBody(const VqString& name);

    // Take ownership of field and mark the block modified.
    void AddField(VqField* field);
    void AddFieldAt(int pos, VqField* field);
    // Returns the field, no longer owned and without parent.
    VqField* RemoveFieldAt(int i);
    void DeleteAllFields();

    // Received stamps counted from 1; an n outside 1 .. NumReceived() gives the first stamp.
    int NumReceived() const;
    VqStamp& ReceivedAt(int n);

    bool HasBcc() const;
    VqAddressList& Bcc();
    bool HasCc() const;
    VqAddressList& Cc();
    bool HasComments() const;
    VqText& Comments();
    bool HasDate() const;
    VqDateTime& Date();
    bool HasEncrypted() const;
    VqText& Encrypted();
    bool HasFrom() const;
    VqMailboxList& From();
    bool HasInReplyTo() const;
    VqText& InReplyTo();
    bool HasKeywords() const;
    VqText& Keywords();
    bool HasMessageId() const;
    VqMsgId& MessageId();
    bool HasReceived() const;
    VqStamp& Received();
    bool HasReferences() const;
    VqText& References();
    bool HasReplyTo() const;
    VqAddressList& ReplyTo();
    bool HasResentBcc() const;
    VqAddressList& ResentBcc();
    bool HasResentCc() const;
    VqAddressList& ResentCc();
    bool HasResentDate() const;
    VqDateTime& ResentDate();
    bool HasResentFrom() const;
    VqMailboxList& ResentFrom();
    bool HasResentMessageId() const;
    VqMsgId& ResentMessageId();
    bool HasResentReplyTo() const;
    VqAddressList& ResentReplyTo();
    bool HasResentSender() const;
    VqMailbox& ResentSender();
    bool HasResentTo() const;
    VqText& ResentTo();
    bool HasReturnPath() const;
    VqMailbox& ReturnPath();
    bool HasDispositionNotificationTo() const;
    VqText& DispositionNotificationTo();
    bool HasSender() const;
    VqMailbox& Sender();
    bool HasSubject() const;
    VqText& Subject();
    bool HasTo() const;
    VqAddressList& To();
    bool HasApproved() const;
    VqText& Approved();
    bool HasControl() const;
    VqText& Control();
    bool HasDistribution() const;
    VqText& Distribution();
    bool HasExpires() const;
    VqText& Expires();
    bool HasFollowupTo() const;
    VqText& FollowupTo();
    bool HasLines() const;
    VqText& Lines();
    bool HasNewsgroups() const;
    VqText& Newsgroups();
    bool HasOrganization() const;
    VqText& Organization();
    bool HasPath() const;
    VqText& Path();
    bool HasSummary() const;
    VqText& Summary();
    bool HasXref() const;
    VqText& Xref();
    bool HasContentDescription() const;
    VqText& ContentDescription();
    bool HasContentId() const;
    VqMsgId& ContentId();
    bool HasContentTransferEncoding() const;
    VqMechanism& ContentTransferEncoding();
    bool HasContentType() const;
    VqMediaType& ContentType();
    bool HasMimeVersion() const;
    VqText& MimeVersion();
    bool HasContentDisposition() const;
    VqDispositionType& ContentDisposition();

private:
    friend class VqField;
    // Drops what ReceivedAt and NumReceived remember; called whenever the list or a field name
    // changes.
    void ForgetReceived() const;

    VqComponentList<VqField> fields_{this, 30};
    // Where ReceivedAt last found a stamp, and how many there are, so that reading the stamps
    // 1, 2, 3... stays linear in the number of fields.
    mutable int receivedCacheN_ = 0;
    mutable int receivedCacheIndex_ = -1;
    mutable int receivedCount_ = -1;
};
