/*
 * Tests the header side of the model: splitting a message into header block and body, splitting a
 * field into name and body, choosing a body class by field name, VqHeaders lookup, creation,
 * editing and assembly, Received indexing, deep copies, and parsed pieces pointing into the
 * caller's text. The Parsed helper wraps a VqMessage that is parsed at construction. Edits are
 * followed by Assemble before the text is compared.
 */
#include "message/VqHeaders.h"

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "message/VqAddressList.h"
#include "message/VqBody.h"
#include "message/VqException.h"
#include "message/VqMailboxList.h"
#include "message/VqMessage.h"
#include "message/VqStamp.h"
#include "message/VqText.h"

namespace {

// Holds a message parsed in its constructor. H returns its headers, and Body and HeaderText return
// the raw text of the body and the header block.
struct Parsed {
    explicit Parsed(const char* text) : message(VqString(text)) { message.Parse(); }
    VqHeaders& H() { return message.Headers(); }
    std::string Body() { return S(message.Body().AsString()); }
    std::string HeaderText() { return S(message.Headers().AsString()); }
    VqMessage message;
};

// The header block ends at the first empty line, LF or CRLF, which belongs to neither part, and
// only that one empty line is consumed. A leading empty line means no headers. A line that is
// neither a field nor a continuation ends the headers and starts the body with nothing consumed. A
// lone CR does not split a line.
TEST(VqEntity, SplitsHeaderAndBody) {
    struct Case {
        const char* text;
        const char* header;
        const char* body;
    };
    const Case cases[] = {
        {"", "", ""},
        {"\nbody\n", "", "body\n"},
        {"\r\nbody", "", "body"},
        {"A: 1\nB: 2\n\nbody\n", "A: 1\nB: 2\n", "body\n"},
        {"A: 1\r\nB: 2\r\n\r\nbody\r\n", "A: 1\r\nB: 2\r\n", "body\r\n"},
        {"A: 1\nnot a field\nmore\n", "A: 1\n", "not a field\nmore\n"},
        {"A: 1\n  cont\n\nb", "A: 1\n  cont\n", "b"},
        {"A: 1\nB: 2", "A: 1\nB: 2", ""},
        {"A: 1\n", "A: 1\n", ""},
        {"A: 1\nx\ry: 2\n\nb", "A: 1\nx\ry: 2\n", "b"},
        {"A: 1\n\n\nb", "A: 1\n", "\nb"},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        EXPECT_EQ(p.HeaderText(), c.header) << c.text;
        EXPECT_EQ(p.Body(), c.body) << c.text;
    }
}

// Whitespace around the colon and after the body is trimmed, but a leading space in the name is
// kept. A body starting on the next line keeps its line break. A line with no colon is all name
// with an empty body. Only the first colon separates. The line end, whether LF, CRLF or a final
// CR, is not part of the body.
TEST(VqField, SplitsNameAndBody) {
    struct Case {
        const char* text;
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"Subject: a\n  b\n", "Subject", "a\n  b"},
        {"Subject: a\r\n", "Subject", "a"},
        {"Subject :\t x \n", "Subject", "x"},
        {"Subject: last", "Subject", "last"},
        {"Subject: last\r", "Subject", "last"},
        {" Lead: x\n", " Lead", "x"},
        {"NoColon  \n", "NoColon", ""},
        {"Empty:\n", "Empty", ""},
        {"Empty:", "Empty", ""},
        {"A:\n b\n", "A", "\n b"},
        {"X: a:b\n", "X", "a:b"},
    };
    for (const Case& c : cases) {
        VqField f{VqString(c.text)};
        f.Parse();
        EXPECT_EQ(S(f.FieldNameStr()), c.name) << c.text;
        EXPECT_EQ(S(f.FieldBodyStr()), c.body) << c.text;
    }
}

// Names match without regard to case and only in full, so "Fromage" and the empty name get the
// text class. Resent-To and Disposition-Notification-To are also text, not address lists. The
// caller owns the returned body, hence the delete.
TEST(VqField, FactoryChoosesBodyClassByName) {
    struct Case {
        const char* name;
        int classId;
    };
    const Case cases[] = {
        {"bcc", VqMessageComponent::kCidAddressList},
        {"CC", VqMessageComponent::kCidAddressList},
        {"Reply-To", VqMessageComponent::kCidAddressList},
        {"resent-bcc", VqMessageComponent::kCidAddressList},
        {"Resent-Cc", VqMessageComponent::kCidAddressList},
        {"resent-reply-to", VqMessageComponent::kCidAddressList},
        {"tO", VqMessageComponent::kCidAddressList},
        {"From", VqMessageComponent::kCidMailboxList},
        {"resent-from", VqMessageComponent::kCidMailboxList},
        {"Sender", VqMessageComponent::kCidMailbox},
        {"resent-sender", VqMessageComponent::kCidMailbox},
        {"Return-Path", VqMessageComponent::kCidMailbox},
        {"Date", VqMessageComponent::kCidDateTime},
        {"Resent-Date", VqMessageComponent::kCidDateTime},
        {"Message-ID", VqMessageComponent::kCidMsgId},
        {"resent-message-id", VqMessageComponent::kCidMsgId},
        {"Content-ID", VqMessageComponent::kCidMsgId},
        {"Received", VqMessageComponent::kCidStamp},
        {"content-type", VqMessageComponent::kCidMediaType},
        {"Content-Transfer-Encoding", VqMessageComponent::kCidMechanism},
        {"Content-Disposition", VqMessageComponent::kCidDispositionType},
        {"Resent-To", VqMessageComponent::kCidText},
        {"Disposition-Notification-To", VqMessageComponent::kCidText},
        {"Subject", VqMessageComponent::kCidText},
        {"Fromage", VqMessageComponent::kCidText},
        {"", VqMessageComponent::kCidText},
    };
    for (const Case& c : cases) {
        VqFieldBody* body = VqField::CreateFieldBody(c.name, "", nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->ClassId(), c.classId) << c.name;
        delete body;
    }
}

// A field's text keeps its continuation lines and its line end. Its body keeps the inner fold but
// not the final newline. Reading and removing at index 2 or -1 both throw.
TEST(VqHeaders, CutsFieldsKeepingContinuations) {
    Parsed p("Subject: a\n  b\nFrom: x@y\n\nline of text\n");
    ASSERT_EQ(p.H().NumFields(), 2);
    EXPECT_EQ(S(p.H().FieldAt(0).AsString()), "Subject: a\n  b\n");
    EXPECT_EQ(S(p.H().FieldAt(0).FieldBodyStr()), "a\n  b");
    EXPECT_EQ(p.Body(), "line of text\n");
    EXPECT_THROW(p.H().FieldAt(2), VqBoundsException);
    EXPECT_THROW(p.H().FieldAt(-1), VqBoundsException);
    EXPECT_THROW(p.H().RemoveFieldAt(2), VqBoundsException);
}

// LF and CRLF must give the same names and Subject body, and the folded To must still hold two
// addresses.
TEST(VqHeaders, CrLfAndLfGiveTheSameFields) {
    Parsed lf("From: a@b\nTo: c@d,\n e@f\nSubject: s\n\nx");
    Parsed crlf("From: a@b\r\nTo: c@d,\r\n e@f\r\nSubject: s\r\n\r\nx");
    ASSERT_EQ(lf.H().NumFields(), crlf.H().NumFields());
    for (int i = 0; i < lf.H().NumFields(); ++i) {
        EXPECT_EQ(S(lf.H().FieldAt(i).FieldNameStr()), S(crlf.H().FieldAt(i).FieldNameStr()));
    }
    EXPECT_EQ(S(lf.H().FieldAt(2).FieldBodyStr()), S(crlf.H().FieldAt(2).FieldBodyStr()));
    EXPECT_EQ(crlf.H().To().NumAddresses(), 2);
}

// Lookup by name ignores case. A null name makes FindField return null rather than throw.
TEST(VqHeaders, FindsFieldsIgnoringCase) {
    for (const char* name : {"FROM", "from", "FrOm"}) {
        Parsed p((std::string(name) + ": a@b\n\n").c_str());
        EXPECT_TRUE(p.H().HasFrom()) << name;
        EXPECT_EQ(p.H().FindField("From"), &p.H().FieldAt(0));
    }
    Parsed p("X-Custom: 1\n\n");
    EXPECT_FALSE(p.H().HasSubject());
    EXPECT_EQ(p.H().FindField(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_TRUE(p.H().HasField(VqString("x-custom")));
}

// Reading a missing typed field appends a Received field at the end and returns its body. The
// header block and the message both become modified.
TEST(VqHeaders, TypedAccessorCreatesMissingFieldAtTheEnd) {
    Parsed p("From: a@b\n\nbody");
    EXPECT_FALSE(p.H().HasReceived());
    VqStamp& stamp = p.H().Received();
    EXPECT_EQ(p.H().NumFields(), 2);
    EXPECT_EQ(S(p.H().FieldAt(1).FieldNameStr()), "Received");
    EXPECT_EQ(p.H().FieldAt(1).FieldBody(), &stamp);
    EXPECT_TRUE(p.H().IsModified());
    EXPECT_TRUE(p.message.IsModified());
    EXPECT_EQ(&p.H().Received(), &stamp);  // no second field
    EXPECT_EQ(p.H().NumFields(), 2);
}

// ReceivedAt counts from 1 to NumReceived over fields named Received in any case, skipping the
// others. Index 0, an index past the end and a negative index all give the first stamp. Reading
// does not add fields.
TEST(VqHeaders, ReceivedAtCountsFromOne) {
    Parsed p(
        "Received: from a by x; Thu, 1 Jan 2009 00:00:00 +0000\n"
        "Subject: s\n"
        "received: from b by x; Thu, 1 Jan 2009 00:00:00 +0000\n"
        "RECEIVED: from c by x; Thu, 1 Jan 2009 00:00:00 +0000\n\n");
    ASSERT_EQ(p.H().NumReceived(), 3);
    EXPECT_EQ(S(p.H().ReceivedAt(1).From()), "a");
    EXPECT_EQ(S(p.H().ReceivedAt(2).From()), "b");
    EXPECT_EQ(S(p.H().ReceivedAt(3).From()), "c");
    EXPECT_EQ(S(p.H().ReceivedAt(0).From()), "a");
    EXPECT_EQ(S(p.H().ReceivedAt(4).From()), "a");
    EXPECT_EQ(S(p.H().ReceivedAt(-1).From()), "a");
    EXPECT_EQ(p.H().NumFields(), 4);
}

// AddFieldAt inserts before the given index, takes ownership and sets the parent. RemoveFieldAt
// clears the parent and hands the field back. Assembling after SetFieldBodyStr rebuilds the
// changed field and leaves the message unmodified.
TEST(VqHeaders, EditingAndAssembling) {
    Parsed p("Subject: old\nX-A: 1\n\nbody\n");
    VqField* added = VqField::NewField("X-B: 2\n", nullptr);
    added->Parse();
    p.H().AddFieldAt(1, added);
    EXPECT_EQ(added->Parent(), &p.H());
    VqField* removed = p.H().RemoveFieldAt(0);
    EXPECT_EQ(removed->Parent(), nullptr);
    delete removed;
    p.H().FieldAt(0).SetFieldBodyStr("3");
    p.message.Assemble();
    EXPECT_EQ(S(p.message.AsString()), "X-B: 3\nX-A: 1\n\nbody\n");
    EXPECT_FALSE(p.message.IsModified());
    p.H().DeleteAllFields();
    EXPECT_EQ(p.H().NumFields(), 0);
}

// Even after the body is swapped for a text body, From returns a mailbox list whose local part is
// "a", the one in the field's text.
TEST(VqHeaders, WrongBodyClassIsReplacedByTheRightOne) {
    Parsed p("From: a@b\n\n");
    p.H().FieldAt(0).SetFieldBody(VqText::NewText("x", nullptr));
    VqMailboxList& from = p.H().From();
    ASSERT_EQ(from.NumMailboxes(), 1);
    EXPECT_EQ(S(from.MailboxAt(0).LocalPart()), "a");
}

// Clone returns a heap copy that the caller deletes. The copy has no parent, and its parent links
// point inside the copy, so editing it leaves the original alone. Assignment gives a stack message
// the same deep copy.
TEST(VqMessage, CopiesAreDeep) {
    VqMessage original("Subject: s\nFrom: a@b\n\nbody");
    original.Parse();
    VqMessage* copy = static_cast<VqMessage*>(original.Clone());
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_EQ(copy->Headers().Parent(), copy);
    EXPECT_EQ(copy->Headers().FieldAt(0).Parent(), &copy->Headers());
    copy->Headers().FieldAt(0).SetFieldBodyStr("changed");
    EXPECT_EQ(S(original.Headers().FieldAt(0).FieldBodyStr()), "s");
    EXPECT_STREQ(copy->ClassName(), "VqMessage");
    EXPECT_EQ(copy->ClassId(), VqMessageComponent::kCidMessage);
    VqMessage assigned;
    assigned = original;
    EXPECT_EQ(assigned.Headers().NumFields(), 2);
    EXPECT_EQ(assigned.Headers().FieldAt(1).Parent(), &assigned.Headers());
    delete copy;
}

// The pieces share the buffer of text. "From: a@b\n" fills offsets 0 to 9, so the domain "b" is at
// 8. The Subject body starts at 19 and its line ends at 24. The empty line is at 25, so the body
// starts at 26.
TEST(VqMessage, ParsingSharesTheDownloadedText) {
    const VqString text("From: a@b\nSubject: hello\n\nbody text");
    VqMessage m(text);
    m.Parse();
    const char* base = text.data();
    EXPECT_EQ(m.Headers().FieldAt(1).FieldBodyStr().data(), base + 19);
    EXPECT_EQ(m.Body().AsString().data(), base + 26);
    EXPECT_EQ(m.Headers().From().MailboxAt(0).Domain().data(), base + 8);
}

}  // namespace

namespace {

// The Received index must follow removal, renaming a field away from Received, insertion, and
// re-parsing a field under another name. The inserted field is parsed only after it is added, and
// the count still includes it.
TEST(VqHeaders, ReceivedAtFollowsChangesOfTheBlock) {
    Parsed p("Received: from a by x\nReceived: from b by x\nReceived: from c by x\n\n");
    EXPECT_EQ(S(p.H().ReceivedAt(2).From()), "b");
    delete p.H().RemoveFieldAt(0);
    p.message.Assemble();
    EXPECT_EQ(S(p.H().ReceivedAt(2).From()), "c");
    p.H().FieldAt(0).SetFieldNameStr("X-Old-Received");
    EXPECT_EQ(p.H().NumReceived(), 1);
    EXPECT_EQ(S(p.H().ReceivedAt(1).From()), "c");
    VqField* more = VqField::NewField("Received: from d by x\n", nullptr);
    p.H().AddFieldAt(0, more);
    more->Parse();
    EXPECT_EQ(p.H().NumReceived(), 2);
    EXPECT_EQ(S(p.H().ReceivedAt(1).From()), "d");
    EXPECT_EQ(S(p.H().ReceivedAt(2).From()), "c");
    // FromString plus Parse turns the inserted field into a Subject, so it drops out of the
    // Received count.
    more->FromString("Subject: no longer a stamp\n");
    more->Parse();
    EXPECT_EQ(p.H().NumReceived(), 1);
    EXPECT_EQ(S(p.H().ReceivedAt(1).From()), "c");
    VqHeaders copy;
    copy = p.H();
    EXPECT_EQ(S(copy.ReceivedAt(1).From()), "c");
}

}  // namespace
