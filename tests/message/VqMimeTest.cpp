/*
 * Exercises the MIME parsing types through their public calls: each test builds an object from raw
 * header or message text, calls Parse, then reads the parsed fields, and several then change
 * fields and call Assemble to check the regenerated text. Parse must come before the getters, and
 * Assemble must come before AsString for changes to show. The Multipart helper wraps a VqMessage,
 * so multipart bodies, nested parts and embedded messages are checked through one parsed object.
 * An index out of range is expected to throw VqBoundsException.
 */
#include "message/VqBody.h"
#include "message/VqBodyPart.h"
#include "message/VqDispositionType.h"
#include "message/VqHeaders.h"
#include "message/VqMechanism.h"
#include "message/VqMediaType.h"
#include "message/VqMessage.h"
#include "message/VqParameter.h"
#include "message/VqText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "TestUtil.h"
#include "message/VqException.h"

namespace {

TEST(VqMediaType, ParsesTypeSubtypeAndParameters) {
    VqMediaType t{VqString("text/plain; charset=us-ascii")};
    t.Parse();
    EXPECT_EQ(t.Type(), VqMediaType::kTypeText);
    EXPECT_EQ(t.Subtype(), VqMediaType::kSubtypePlain);
    ASSERT_EQ(t.NumParameters(), 1);
    EXPECT_EQ(S(t.ParameterAt(0).Attribute()), "charset");
    EXPECT_EQ(S(t.ParameterAt(0).Value()), "us-ascii");
    // Only index 0 exists, so index 1 must throw VqBoundsException rather than return a default
    // parameter.
    EXPECT_THROW(t.ParameterAt(1), VqBoundsException);
    t.Assemble();
    // With folding on, Assemble breaks after the ';' and indents the parameter by two spaces; the
    // value is written back quoted although the input had it bare.
    EXPECT_EQ(S(t.AsString()), "text/plain;\n  charset=\"us-ascii\"");
    // With folding off, the parameter follows on the same line after one blank; Assemble must run
    // again for AsString to show the change.
    t.SetFolding(false);
    t.Assemble();
    EXPECT_EQ(S(t.AsString()), "text/plain; charset=\"us-ascii\"");
}

TEST(VqMediaType, EnumsFromTextAndBack) {
    struct Case {
        const char* text;
        int type;
        int subtype;
    };
    // Names match without case, and the type and subtype are recognized separately
    // ("x-foo/applefile" keeps a known subtype under an unknown type). A missing subtype gives
    // kSubtypeNull, empty text gives null for both, and comments and blanks around '/' are
    // skipped.
    const Case cases[] = {
        {"TEXT/HTML", VqMediaType::kTypeText, VqMediaType::kSubtypeHtml},
        {"multipart/mixed", VqMediaType::kTypeMultipart, VqMediaType::kSubtypeMixed},
        {"Multipart/Alternative", VqMediaType::kTypeMultipart, VqMediaType::kSubtypeAlternative},
        {"message/rfc822", VqMediaType::kTypeMessage, VqMediaType::kSubtypeRfc822},
        {"message/delivery-status", VqMediaType::kTypeMessage, VqMediaType::kSubtypeDeliveryStatus},
        {"application/octet-stream", VqMediaType::kTypeApplication,
         VqMediaType::kSubtypeOctetStream},
        {"image/jpeg", VqMediaType::kTypeImage, VqMediaType::kSubtypeJpeg},
        {"model/x", VqMediaType::kTypeModel, VqMediaType::kSubtypeUnknown},
        {"x-foo/applefile", VqMediaType::kTypeUnknown, VqMediaType::kSubtypeApplefile},
        {"text", VqMediaType::kTypeText, VqMediaType::kSubtypeNull},
        {"", VqMediaType::kTypeNull, VqMediaType::kSubtypeNull},
        {"(c) text / plain (d)", VqMediaType::kTypeText, VqMediaType::kSubtypePlain},
    };
    for (const Case& c : cases) {
        VqMediaType t{VqString(c.text)};
        t.Parse();
        EXPECT_EQ(t.Type(), c.type) << c.text;
        EXPECT_EQ(t.Subtype(), c.subtype) << c.text;
    }
    // The reverse direction maps enum values to names: the null values fall back to "Text" and
    // "Plain", and a value with no name, such as 99, gives "Unknown".
    VqMediaType t;
    t.SetType(VqMediaType::kTypeMultipart);
    t.SetSubtype(VqMediaType::kSubtypeHtml);
    EXPECT_EQ(S(t.TypeStr()), "Multipart");
    EXPECT_EQ(S(t.SubtypeStr()), "HTML");
    t.SetType(VqMediaType::kTypeNull);
    t.SetSubtype(VqMediaType::kSubtypeNull);
    EXPECT_EQ(S(t.TypeStr()), "Text");
    EXPECT_EQ(S(t.SubtypeStr()), "Plain");
    t.SetType(99);
    t.SetSubtype(VqMediaType::kSubtypeUnknown);
    EXPECT_EQ(S(t.TypeStr()), "Unknown");
    EXPECT_EQ(S(t.SubtypeStr()), "Unknown");
    t.SetTypeStr("image");
    EXPECT_EQ(t.Type(), VqMediaType::kTypeImage);
    // With the subtype string emptied, Assemble produces empty text even though the type is still
    // image.
    t.SetSubtypeStr("");
    t.Assemble();
    EXPECT_EQ(S(t.AsString()), "");
}

TEST(VqMediaType, BoundaryAndNameParameters) {
    struct Case {
        const char* text;
        const char* boundary;
        const char* name;
    };
    // Parameter names match without case. Single quotes are stripped only when something lies
    // between them ("''" stays as is). Of two boundary parameters the first wins, and a name with
    // no '=' or an unterminated quoted value gives an empty result.
    const Case cases[] = {
        {"multipart/mixed; boundary=\"=_abc def\"", "=_abc def", ""},
        {"multipart/mixed; BOUNDARY='xyz'", "xyz", ""},
        {"multipart/mixed; boundary=''", "''", ""},
        {"application/pdf; Name=\"a b.pdf\"; x=1", "", "a b.pdf"},
        {"multipart/mixed; boundary=a;boundary=b", "a", ""},
        {"multipart/mixed; boundary", "", ""},
        {"text/plain; a=\"unterminated", "", ""},
        // The value is the first token or quoted string after '=', past any comments.
        {"image/jpeg; name=(c)\"a.jpg\"", "", "a.jpg"},
        {"multipart/mixed; boundary=(c) \"b\"", "b", ""},
        {"multipart/mixed; boundary = (x (y)) b (z); name=(n)n", "b", "n"},
        {"multipart/mixed; boundary=(c)'q'", "q", ""},
    };
    for (const Case& c : cases) {
        VqMediaType t{VqString(c.text)};
        t.Parse();
        EXPECT_EQ(S(t.Boundary()), c.boundary) << c.text;
        EXPECT_EQ(S(t.Name()), c.name) << c.text;
    }
    VqMediaType t{VqString("multipart/mixed")};
    t.Parse();
    // SetBoundary replaces an existing boundary parameter rather than adding a second one, so two
    // calls still leave one parameter holding the last value.
    t.SetBoundary("b1");
    t.SetBoundary("b2");
    ASSERT_EQ(t.NumParameters(), 1);
    EXPECT_EQ(S(t.Boundary()), "b2");
    // The generated boundary is 12 dashes, "Boundary-", the argument as two digits, "=_", then 20
    // characters drawn from digits and capital letters.
    t.CreateBoundary(3);
    const std::string b = S(t.Boundary());
    EXPECT_TRUE(std::regex_match(b, std::regex("-{12}Boundary-03=_[0-9A-Z]{4}[0-9A-Z]{16}"))) << b;
    t.CreateBoundary(123);
    EXPECT_NE(S(t.Boundary()), b);
    // The two digits start at offset 21 (12 dashes plus the 9 characters of "Boundary-"), and 123
    // yields "23", so only the last two digits of the argument are kept.
    EXPECT_EQ(S(t.Boundary()).substr(21, 2), "23");
    // RemoveParameterAt hands the removed parameter to the caller, which deletes it.
    delete t.RemoveParameterAt(0);
    EXPECT_EQ(t.NumParameters(), 0);
}

TEST(VqMechanism, NamesIgnoreCase) {
    struct Case {
        const char* text;
        int cte;
    };
    // Names compare without case; empty text maps to kCteNull and any unrecognized name to
    // kCteUnknown.
    const Case cases[] = {
        {"", VqMechanism::kCteNull},
        {"7bit", VqMechanism::kCte7bit},
        {"8BIT", VqMechanism::kCte8bit},
        {"Binary", VqMechanism::kCteBinary},
        {"quoted-printable", VqMechanism::kCteQuotedPrintable},
        {"BASE64", VqMechanism::kCteBase64},
        {"x-uuencode", VqMechanism::kCteUnknown},
    };
    for (const Case& c : cases) {
        VqMechanism m{VqString(c.text)};
        m.Parse();
        EXPECT_EQ(m.AsEnum(), c.cte) << c.text;
    }
    VqMechanism m;
    m.FromEnum(VqMechanism::kCteQuotedPrintable);
    // FromEnum writes the name in lower case.
    EXPECT_EQ(S(m.AsString()), "quoted-printable");
}

TEST(VqDispositionType, ParsesTypeAndFilename) {
    // The type keyword matches without case, and the unquoted size=10 is counted as a second
    // parameter.
    VqDispositionType d{VqString("ATTACHMENT; filename=\"report.pdf\"; size=10")};
    d.Parse();
    EXPECT_EQ(d.DispositionType(), VqDispositionType::kDispositionAttachment);
    EXPECT_EQ(S(d.Filename()), "report.pdf");
    EXPECT_EQ(d.NumParameters(), 2);
    d.SetDispositionType(VqDispositionType::kDispositionInline);
    d.SetFolding(false);
    d.Assemble();
    // Assemble writes the new type in lower case and quotes every parameter value, including the
    // originally bare 10.
    EXPECT_EQ(S(d.AsString()), "inline; filename=\"report.pdf\"; size=\"10\"");
    VqDispositionType other{VqString("form-data")};
    other.Parse();
    // A well-formed but unlisted type such as form-data maps to kDispositionUnknown.
    EXPECT_EQ(other.DispositionType(), VqDispositionType::kDispositionUnknown);
    EXPECT_EQ(S(other.Filename()), "");
    VqDispositionType commented{VqString("attachment; filename=(c)\"a.jpg\"")};
    commented.Parse();
    EXPECT_EQ(S(commented.Filename()), "a.jpg");
}

TEST(VqText, CutsEncodedWords) {
    // The text holds a plain word, two adjacent encoded words, and a trailing run that includes a
    // CRLF fold and a malformed "=?bad".
    VqText t{VqString("Re:  =?UTF-8?B?SGVsbG8=?= =?UTF-8?Q?W=C3=B6rld?=  and\r\n more =?bad")};
    t.Parse();
    // Four pieces result: the blanks between the two encoded words are dropped, and everything
    // after the second encoded word forms one unencoded piece.
    ASSERT_EQ(t.NumEncodedWords(), 4);
    EXPECT_FALSE(t.EncodedWordAt(0).IsEncoded());
    EXPECT_EQ(S(t.EncodedWordAt(0).DecodedText()), "Re:");
    EXPECT_EQ(t.EncodedWordAt(1).EncodingType(), 'B');
    EXPECT_EQ(S(t.EncodedWordAt(1).DecodedText()), "Hello");
    EXPECT_EQ(S(t.EncodedWordAt(1).EncodedText()), "SGVsbG8=");
    EXPECT_EQ(S(t.EncodedWordAt(2).Charset()), "UTF-8");
    EXPECT_EQ(S(t.EncodedWordAt(2).DecodedText()), "W\xc3\xb6rld");
    // The CRLF of the fold is removed but the following blank stays, and the unfinished "=?bad" is
    // kept as plain text; unencoded pieces report US-ASCII as their charset.
    EXPECT_EQ(S(t.EncodedWordAt(3).DecodedText()), "and more =?bad");
    EXPECT_EQ(S(t.EncodedWordAt(3).Charset()), "US-ASCII");
    EXPECT_THROW(t.EncodedWordAt(4), VqBoundsException);
}

TEST(VqEncodedWord, MalformedWordsStayUndecoded) {
    struct Case {
        const char* word;
        bool encoded;
        const char* decoded;
    };
    // Q words accept a lower-case q and lower-case hex, turn '_' into a blank and keep an invalid
    // "=G1" escape literally. B words accept missing '=' padding ("YWI" gives "ab") but fail on a
    // lone leftover character or a byte outside the alphabet. An unknown encoding letter, an empty
    // charset or encoding, or too few '?' fields leave the word undecoded, with the raw text as
    // its decoded text.
    const Case cases[] = {
        {"=?utf-8?q?a_b=3F?=", true, "a b?"},
        {"=?utf-8?Q?lower=c3=a9?=", true, "lower\xc3\xa9"},
        {"=?utf-8?Q?bad=G1=?=", true, "bad=G1="},
        {"=?utf-8?b?YWJj?=", true, "abc"},
        {"=?utf-8?B?YWI?=", true, "ab"},
        {"=?utf-8?B?YQ?=", true, "a"},
        {"=?utf-8?B?Y?=", false, "=?utf-8?B?Y?="},
        {"=?utf-8?B?YW*J?=", false, "=?utf-8?B?YW*J?="},
        {"=?utf-8?Z?abc?=", false, "=?utf-8?Z?abc?="},
        {"=??Q?abc?=", false, "=??Q?abc?="},
        {"=?utf-8?Q?=", false, "=?utf-8?Q?="},
        {"=?utf-8??abc?=", false, "=?utf-8??abc?="},
        {"=?utf-8?Q?"
         "?=",
         true, ""},
    };
    for (const Case& c : cases) {
        VqEncodedWord w{VqString(c.word)};
        w.Parse();
        EXPECT_EQ(w.IsEncoded(), c.encoded) << c.word;
        EXPECT_EQ(S(w.DecodedText()), c.decoded) << c.word;
        if (!c.encoded) {
            EXPECT_EQ(S(w.Charset()), "US-ASCII") << c.word;
        }
    }
}

// The constructor parses the message at once, B gives its body, and Part returns the raw text of
// body part i.
struct Multipart {
    explicit Multipart(const std::string& text) : message(VqString(text.c_str())) {
        message.Parse();
    }
    VqBody& B() { return message.Body(); }
    std::string Part(int i) { return S(B().BodyPartAt(i).AsString()); }
    VqMessage message;
};

TEST(VqBody, SplitsMultipartIntoParts) {
    // Checks which lines count as delimiters: "--xx" followed by blanks and a CRLF still delimits,
    // while "--xxy" does not and stays inside the second part.
    Multipart m(
        "Content-Type: multipart/mixed; boundary=\"xx\"\n\n"
        "preamble\n--xx\nContent-Type: text/plain\n\none\n--xx \r\n\ntwo\n--xxy\nstill "
        "two\n--xx--\nepilogue\n");
    ASSERT_EQ(m.B().NumBodyParts(), 2);
    EXPECT_EQ(S(m.B().Preamble()), "preamble");
    // The line break before a delimiter belongs to the delimiter, so part 0 ends at "one" and the
    // preamble at "preamble"; the epilogue keeps its final line break.
    EXPECT_EQ(m.Part(0), "Content-Type: text/plain\n\none");
    // A part starts right after its delimiter line, so the blank line that ends its empty header
    // block stays as the leading "\n".
    EXPECT_EQ(m.Part(1), "\ntwo\n--xxy\nstill two");
    EXPECT_EQ(S(m.B().Epilogue()), "epilogue\n");
    EXPECT_EQ(m.B().BodyPartAt(0).Headers().ContentType().Subtype(), VqMediaType::kSubtypePlain);
    EXPECT_EQ(S(m.B().BodyPartAt(0).Body().AsString()), "one");
    // Each part records the body that holds it as its parent.
    EXPECT_EQ(m.B().BodyPartAt(0).Parent(), &m.B());
    EXPECT_THROW(m.B().BodyPartAt(2), VqBoundsException);
}

TEST(VqBody, MultipartEdgeCases) {
    Multipart crlf(
        "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nA: "
        "1\r\n\r\na\r\n--b\r\n\r\nb\r\n--b--\r\n");
    // With CRLF line ends, the "\r\n" before each delimiter is dropped the same way as a bare
    // "\n".
    ASSERT_EQ(crlf.B().NumBodyParts(), 2);
    EXPECT_EQ(crlf.Part(0), "A: 1\r\n\r\na");
    EXPECT_EQ(crlf.Part(1), "\r\nb");
    EXPECT_EQ(S(crlf.B().Preamble()), "");

    Multipart unclosed("Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\n\ntwo\n");
    // Without a closing "--b--" the last part runs to the end of the text, keeping its trailing
    // line break, and the epilogue stays empty.
    ASSERT_EQ(unclosed.B().NumBodyParts(), 2);
    EXPECT_EQ(unclosed.Part(1), "\ntwo\n");
    EXPECT_EQ(S(unclosed.B().Epilogue()), "");

    Multipart atEnd("Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b--");
    // A closing delimiter at the very end, with no line break after it, still closes the body.
    ASSERT_EQ(atEnd.B().NumBodyParts(), 1);
    EXPECT_EQ(atEnd.Part(0), "\none");

    Multipart none("Content-Type: multipart/mixed; boundary=b\n\nno delimiter here\n");
    // When no delimiter is found the body has no parts, and the text does not become a preamble.
    EXPECT_EQ(none.B().NumBodyParts(), 0);
    EXPECT_EQ(S(none.B().Preamble()), "");

    Multipart noBoundary("Content-Type: multipart/mixed\n\n--\nx\n-- \ny\n");
    // Without a boundary parameter no line is taken as a delimiter, even lines that start with
    // "--".
    EXPECT_EQ(noBoundary.B().NumBodyParts(), 0);

    Multipart midLine("Content-Type: multipart/mixed; boundary=b\n\nx--b\n--b\npart\n--b--\n");
    ASSERT_EQ(midLine.B().NumBodyParts(), 1);
    // A delimiter must begin a line, so "x--b" is left in the preamble.
    EXPECT_EQ(S(midLine.B().Preamble()), "x--b");

    Multipart commented(
        "Content-Type: multipart/mixed; boundary=(c) \"b\"\n\n--b\n\none\n--b\n\ntwo\n--b--\n");
    ASSERT_EQ(commented.B().NumBodyParts(), 2);
    // A boundary value given after a comment, or in single quotes below, still splits the body.
    EXPECT_EQ(commented.Part(1), "\ntwo");

    Multipart apostrophes("Content-Type: multipart/mixed; boundary='q'\n\n--q\n\nz\n--q--\n");
    EXPECT_EQ(apostrophes.B().NumBodyParts(), 1);

    Multipart plain("Content-Type: text/plain\n\n--b\n");
    EXPECT_EQ(plain.B().NumBodyParts(), 0);
    // A body that is neither multipart nor message yields no parts and no embedded message.
    EXPECT_EQ(plain.B().Message(), nullptr);
}

TEST(VqBody, NestedMultipartAndEmbeddedMessage) {
    Multipart m(
        "Content-Type: multipart/mixed; boundary=outer\n\n"
        "--outer\nContent-Type: multipart/alternative; boundary=inner\n\n"
        "--inner\n\ntext\n--inner\n\nhtml\n--inner--\n"
        "--outer\nContent-Type: message/rfc822\n\nFrom: a@b\nSubject: inside\n\nhello\n"
        "--outer--\n");
    // Part 0 is itself multipart and is split again. Part 1 is message/rfc822, so its body holds a
    // parsed VqMessage with its own headers and body.
    ASSERT_EQ(m.B().NumBodyParts(), 2);
    EXPECT_EQ(m.B().BodyPartAt(0).Body().NumBodyParts(), 2);
    VqMessage* inner = m.B().BodyPartAt(1).Body().Message();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(S(inner->Headers().Subject().AsString()), "inside");
    EXPECT_EQ(S(inner->Body().AsString()), "hello");

    // Clone makes a deep copy: the copy's embedded message is a different object, and its parts
    // point to the copy's body. The caller owns the result and deletes it.
    VqMessage* copy = static_cast<VqMessage*>(m.message.Clone());
    ASSERT_NE(copy->Body().BodyPartAt(1).Body().Message(), nullptr);
    EXPECT_NE(copy->Body().BodyPartAt(1).Body().Message(), inner);
    EXPECT_EQ(copy->Body().BodyPartAt(0).Parent(), &copy->Body());
    delete copy;
}

TEST(VqBody, DeepNestingStopsAtTheLimit) {
    std::string text;
    // The text nests 5000 message/rfc822 headers, yet the chain of embedded messages must end at
    // kMaxNestingDepth rather than follow every level.
    for (int i = 0; i < 5000; ++i) text += "Content-Type: message/rfc822\n\n";
    text += "Subject: bottom\n\nx";
    Multipart m(text);
    int depth = 0;
    for (VqMessage* inner = m.B().Message(); inner != nullptr; inner = inner->Body().Message())
        ++depth;
    EXPECT_EQ(depth, VqBody::kMaxNestingDepth);
}

TEST(VqBody, AssemblesModifiedMultipart) {
    Multipart m("Content-Type: multipart/mixed; boundary=b\n\npre\n--b\n\none\n--b--\npost\n");
    // A part made with a null parent gets its parent set when it is added to the body.
    VqBodyPart* part = VqBodyPart::NewBodyPart("X: 1\n\ntwo", nullptr);
    part->Parse();
    m.B().AddBodyPart(part);
    EXPECT_EQ(part->Parent(), &m.B());
    m.message.Assemble();
    // Assemble rebuilds the body from the preamble, one delimiter before each part, the closing
    // delimiter and the epilogue.
    EXPECT_EQ(S(m.B().AsString()), "pre\n--b\n\none\n--b\nX: 1\n\ntwo\n--b--\npost\n");
    // RemoveBodyPartAt gives the part back to the caller to delete, while DeleteBodyParts frees
    // the rest.
    delete m.B().RemoveBodyPartAt(0);
    EXPECT_EQ(m.B().NumBodyParts(), 1);
    m.B().DeleteBodyParts();
    EXPECT_EQ(m.B().NumBodyParts(), 0);
}

}  // namespace
