/*
 * Exercises the address model: VqMailbox parsing of the RFC 822 forms, decoding and encoding of
 * display names, VqGroup, VqAddressList and VqMailboxList parsing, editing and reassembly, and the
 * two parsers that cut list text into elements. Each test builds a component from text and calls
 * Parse before reading any part. After edits it calls Assemble before reading AsString. Table rows
 * for mailboxes all go through one helper that checks every part, validity and the unmodified
 * flag. Out-of-range indexes are expected to throw VqBoundsException.
 */
#include "message/VqAddressList.h"
#include "message/VqAddressListParser.h"
#include "message/VqGroup.h"
#include "message/VqMailbox.h"
#include "message/VqMailboxList.h"
#include "message/VqMailboxListParser.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "message/VqException.h"

namespace {

// One expected parse of a mailbox. text is the input, the four strings are the expected parts as
// raw, undecoded substrings, and valid is the expected IsValid result.
struct MailboxCase {
    const char* text;
    const char* fullName;
    const char* route;
    const char* localPart;
    const char* domain;
    bool valid;
};

// Compares each parsed part with the row and streams the input text into every failure message, so
// a failing row can be found. Parsing alone must leave the mailbox unmodified.
void ExpectMailbox(const MailboxCase& c) {
    VqMailbox m{VqString(c.text)};
    m.Parse();
    EXPECT_EQ(S(m.FullName()), c.fullName) << c.text;
    EXPECT_EQ(S(m.Route()), c.route) << c.text;
    EXPECT_EQ(S(m.LocalPart()), c.localPart) << c.text;
    EXPECT_EQ(S(m.Domain()), c.domain) << c.text;
    EXPECT_EQ(m.IsValid(), c.valid) << c.text;
    EXPECT_FALSE(m.IsModified()) << c.text;
}

// Covers name-addr, an addr-spec whose trailing comment becomes the full name, a source route kept
// without its ':' separator, a domain literal and a quoted local part. A comment before the
// brackets becomes the name only when there is no phrase. A lone word is read as a local part but
// is invalid without a domain. An unclosed '<' still parses as valid. A fold outside quotes leaves
// one space between the words, while inside quotes the expected name has two spaces.
TEST(VqMailbox, ParsesTheFormsOfRfc822) {
    const MailboxCase cases[] = {
        {"John Doe <jdoe@example.com>", "John Doe", "", "jdoe", "example.com", true},
        {"jdoe@example.com (John Doe)", "John Doe", "", "jdoe", "example.com", true},
        {"<@relay.one,@relay.two:user@example.com>", "", "@relay.one,@relay.two", "user",
         "example.com", true},
        {"Alone", "", "", "Alone", "", false},
        {"\"Doe, John\" <j.doe@a.b.c>", "\"Doe, John\"", "", "j.doe", "a.b.c", true},
        {"<x@[10.0.0.1]>", "", "", "x", "[10.0.0.1]", true},
        {"\"quoted local\"@example.com", "", "", "\"quoted local\"", "example.com", true},
        {"<a@b> (after)", "after", "", "a", "b", true},
        {"(before) <a@b>", "before", "", "a", "b", true},
        {"Name (c) <a@b>", "Name", "", "a", "b", true},
        {"<>", "", "", "", "", false},
        {"", "", "", "", "", false},
        {"@example.com", "", "", "", "example.com", false},
        {"Tom\r\n Smith <t@s>", "Tom Smith", "", "t", "s", true},
        {"\"Tom\r\n Smith\" <t@s>", "\"Tom  Smith\"", "", "t", "s", true},
        {"<a@b", "", "", "a", "b", true},
    };
    for (const MailboxCase& c : cases) ExpectMailbox(c);
}

// A '<' after a bare address starts the bracketed address over: its words must not run into
// the domain read so far (a made-up sender the SMTP server refuses). A second '@' keeps adding
// words to the domain.
TEST(VqMailbox, BracketAfterBareAddressStartsTheAddressOver) {
    // The first bare address's local part becomes the full name and its domain is dropped. A route
    // inside the new brackets is still read, a comment between the two does not become the name, a
    // ':' before the bracket gives no route, and an unclosed bracket with no '@' leaves an empty,
    // invalid domain. The last two rows show the second '@' rule: the words are joined without it,
    // and an escaped '@' inside brackets ends the local part.
    const MailboxCase cases[] = {
        {"a@b <c@d>", "a", "", "c", "d", true},
        {"bduyisj36648@Email.cz <bduyisj36648@Email.cz>", "bduyisj36648", "", "bduyisj36648",
         "Email.cz", true},
        {"\"Update@no.hostname.supplied\"@netnoteinc.com: <info@nextmail.net>",
         "\"Update@no.hostname.supplied\"", "", "info", "nextmail.net", true},
        {"a@b <@r.s:c@d>", "a", "@r.s", "c", "d", true},
        {"a@b (note) <c@d>", "a", "", "c", "d", true},
        {"a@b <c", "a", "", "c", "", false},
        {"a@b@c.com", "", "", "a", "bc.com", true},
        {"<Postmaster\\@example.com@xxx.com>", "", "", "Postmaster", "example.comxxx.com", true},
    };
    for (const MailboxCase& c : cases) ExpectMailbox(c);
}

// GetFullName returns the decoded name and the charset of its encoded words. Adjacent encoded
// words join without the space between them, and text around an encoded word is kept. With two
// charsets, the later one is reported. An unknown encoding letter leaves the text undecoded with
// an empty charset. Whitespace runs shrink to one space. Quotes stay and a trailing space inside
// them survives. A comment name is trimmed, and a comment of only blanks gives an empty name.
TEST(VqMailbox, DecodesEncodedDisplayNames) {
    struct Case {
        const char* text;
        const char* decoded;
        const char* charset;
    };
    const Case cases[] = {
        {"=?ISO-8859-1?Q?Andr=E9?= <a@b>", "Andr\xe9", "ISO-8859-1"},
        {"=?UTF-8?B?SsO8cmdlbg==?= <j@b>", "J\xc3\xbcrgen", "UTF-8"},
        {"=?UTF-8?Q?a?= =?UTF-8?Q?b?= <x@y>", "ab", "UTF-8"},
        {"Plain =?utf-8?q?M=C3=BCller?= Jr <x@y>", "Plain M\xc3\xbcller Jr", "utf-8"},
        {"=?us-ascii?q?Joe?= =?koi8-r?B?8g==?= <x@y>", "Joe\xf2", "koi8-r"},
        {"=?UTF-8?X?abc?= <x@y>", "=?UTF-8?X?abc?=", ""},
        {"Bob <b@c>", "Bob", ""},
        {"\"Bob \t  Smith \" <b@c>", "\"Bob Smith \"", ""},
        {"b@c (  Bob\r\n Smith  )", "Bob Smith", ""},
        {"b@c (=?)", "=?", ""},
        {"b@c ( \t )", "", ""},
    };
    for (const Case& c : cases) {
        VqMailbox m{VqString(c.text)};
        m.Parse();
        VqString name, charset;
        m.GetFullName(name, charset);
        EXPECT_EQ(S(name), c.decoded) << c.text;
        EXPECT_EQ(S(charset), c.charset) << c.text;
    }
}

// With a charset and an encoding letter, SetFullName stores an encoded word, and Assemble puts it
// before the bracketed address. A 100-byte name in base64 must contain no line break and must
// decode back to the same bytes. The one-argument overload stores the text as given and marks the
// mailbox modified. An empty charset with encoding 0 stores plain text. A set route is written
// before the address with a colon. An empty domain makes Assemble produce an empty string and the
// mailbox invalid.
TEST(VqMailbox, SetFullNameEncodesAndAssembles) {
    VqMailbox m{VqString("a@b")};
    m.Parse();
    m.SetFullName("J\xc3\xbcrgen M", "UTF-8", 'Q');
    EXPECT_EQ(S(m.FullName()), "=?UTF-8?Q?J=C3=BCrgen_M?=");
    m.Assemble();
    EXPECT_EQ(S(m.AsString()), "=?UTF-8?Q?J=C3=BCrgen_M?= <a@b>");
    EXPECT_TRUE(m.IsValid());
    m.SetFullName(VqString(100, 'x'), "UTF-8", 'b');
    EXPECT_EQ(m.FullName().find('\n'), VqString::npos);
    VqMailbox round(m.FullName() + " <a@b>");
    round.Parse();
    VqString name, charset;
    round.GetFullName(name, charset);
    EXPECT_EQ(S(name), std::string(100, 'x'));
    m.SetFullName(VqString("=?utf-8?q?Z=C3=BC?= x"));
    EXPECT_TRUE(m.IsModified());
    VqString decoded, set;
    m.GetFullName(decoded, set);
    EXPECT_EQ(S(decoded), "Z\xc3\xbc x");
    EXPECT_EQ(S(set), "utf-8");
    m.SetFullName("Plain", "", 0);
    EXPECT_EQ(S(m.FullName()), "Plain");
    m.SetRoute("@r");
    m.Assemble();
    EXPECT_EQ(S(m.AsString()), "Plain <@r:a@b>");
    m.SetDomain("");
    m.Assemble();
    EXPECT_EQ(S(m.AsString()), "");
    EXPECT_FALSE(m.IsValid());
}

// Empty elements, whether leading, doubled or trailing, are skipped, so three addresses come back.
// The group keeps a quoted comma inside one mailbox, and a comment with commas becomes the last
// mailbox's full name. AddressAt returns the base type, so IsGroup or IsMailbox is checked before
// each static_cast.
TEST(VqAddressList, ParsesMailboxesGroupsAndEmptyElements) {
    VqAddressList list{VqString(", a@b,, Friends: c@d, \"x, y\" <e@f>; ,g@h (G, H),")};
    list.Parse();
    ASSERT_EQ(list.NumAddresses(), 3);
    EXPECT_TRUE(list.AddressAt(0).IsMailbox());
    ASSERT_TRUE(list.AddressAt(1).IsGroup());
    EXPECT_FALSE(list.AddressAt(1).IsMailbox());
    auto& group = static_cast<VqGroup&>(list.AddressAt(1));
    EXPECT_EQ(S(group.GroupName()), "Friends");
    EXPECT_TRUE(group.IsValid());
    ASSERT_EQ(group.MailboxList().NumMailboxes(), 2);
    EXPECT_EQ(S(group.MailboxList().MailboxAt(1).Domain()), "f");
    auto& last = static_cast<VqMailbox&>(list.AddressAt(2));
    EXPECT_EQ(S(last.FullName()), "G, H");
    EXPECT_THROW(list.AddressAt(3), VqBoundsException);
    EXPECT_THROW(list.RemoveAddressAt(-1), VqBoundsException);
}

// Without the closing ';' the group still keeps the mailboxes up to the end of the text. A named
// group with no mailboxes is valid, and one with an empty name is not.
TEST(VqGroup, MissingSemicolonKeepsEveryMailbox) {
    VqGroup g{VqString("Team: a@b, c@d")};
    g.Parse();
    EXPECT_EQ(S(g.GroupName()), "Team");
    ASSERT_EQ(g.MailboxList().NumMailboxes(), 2);
    EXPECT_EQ(S(g.MailboxList().MailboxAt(1).LocalPart()), "c");
    VqGroup empty{VqString("undisclosed-recipients:;")};
    empty.Parse();
    EXPECT_EQ(empty.MailboxList().NumMailboxes(), 0);
    EXPECT_TRUE(empty.IsValid());
    VqGroup nameless{VqString(": a@b;")};
    nameless.Parse();
    EXPECT_FALSE(nameless.IsValid());
}

// Each element is reported with its type and raw text. Whitespace before a comma stays in the text
// and leading whitespace does not. An empty element between commas appears as kNull with empty
// text, and commas inside angle brackets or quotes do not split. Restart rewinds to the first
// element. The mailbox-list parser does not recognise groups: it cuts at the first comma, so "G:
// x" is a mailbox, and NextMailbox gives kEnd after the last one.
TEST(VqAddressListParser, CutsElements) {
    VqAddressListParser p(" a@b , G: x, y; ,, <c,d@e>, \"q,r\" <f@g>");
    std::vector<std::pair<int, std::string>> got;
    for (; !p.IsEnd(); p.NextAddress()) got.emplace_back(p.AddrType(), S(p.AddrString()));
    using P = VqAddressListParser;
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{P::kMailbox, "a@b "},
                                                             {P::kGroup, "G: x, y; "},
                                                             {P::kNull, ""},
                                                             {P::kMailbox, "<c,d@e>"},
                                                             {P::kMailbox, "\"q,r\" <f@g>"}}));
    p.Restart();
    EXPECT_TRUE(p.IsMailbox());
    VqMailboxListParser m("G: x, y");
    EXPECT_TRUE(m.IsMailbox());
    EXPECT_EQ(S(m.AddrString()), "G: x");
    EXPECT_EQ(m.NextMailbox(), P::kMailbox);
    EXPECT_EQ(m.NextMailbox(), P::kEnd);
}

// NewMailbox with a null parent makes a heap mailbox, and AddMailbox takes it and sets its parent.
// The edited mailbox is rewritten in bracketed form while the others keep their text. With folding
// on, entries are joined by a comma, a newline and two spaces. Turning folding off has no effect
// until SetModified forces a rebuild. RemoveMailboxAt hands the mailbox back to the caller, hence
// the delete. A renamed group is written with no space after the colon.
TEST(VqMailboxList, ParsesEditsAndAssembles) {
    VqMailboxList list{VqString("a@b, Bee <c@d>")};
    list.Parse();
    ASSERT_EQ(list.NumMailboxes(), 2);
    EXPECT_THROW(list.MailboxAt(2), VqBoundsException);
    VqMailbox* added = VqMailbox::NewMailbox("e@f", nullptr);
    added->Parse();
    list.AddMailbox(added);
    EXPECT_EQ(added->Parent(), &list);
    list.MailboxAt(0).SetLocalPart("z");
    list.Assemble();
    EXPECT_EQ(S(list.AsString()), "<z@b>,\n  Bee <c@d>,\n  e@f");
    list.SetFolding(false);
    list.SetModified();
    list.Assemble();
    EXPECT_EQ(S(list.AsString()), "<z@b>, Bee <c@d>, e@f");
    delete list.RemoveMailboxAt(0);
    list.DeleteAllMailboxes();
    EXPECT_EQ(list.NumMailboxes(), 0);

    VqAddressList to{VqString("G: a@b;, c@d")};
    to.Parse();
    static_cast<VqGroup&>(to.AddressAt(0)).SetGroupName("H");
    to.Assemble();
    EXPECT_EQ(S(to.AsString()), "H:a@b;,\n c@d");
}

// A long list keeps all 1000 entries in order, and the trailing empty element after the last comma
// adds nothing.
TEST(VqAddressList, ManyAddressesGrowTheList) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "user" + std::to_string(i) + "@example.com, ";
    VqAddressList list{VqString(text.c_str())};
    list.Parse();
    ASSERT_EQ(list.NumAddresses(), 1000);
    EXPECT_EQ(S(static_cast<VqMailbox&>(list.AddressAt(999)).LocalPart()), "user999");
}

}  // namespace
