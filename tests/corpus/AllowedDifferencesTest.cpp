// The rules that explain known differences from Python must stay narrow: each explains its own
// kind of case and none explains a wrong mailbox, id or date.

#include <gtest/gtest.h>

#include <string>

#include "tests/corpus/AllowedDifferences.h"

namespace {

// One table row: the field name and text, the facts each parser gave, and whether some rule is
// expected to explain the difference.
struct Case {
    const char* what;
    const char* field;
    const char* input;
    MessageFacts ours;
    MessageFacts python;
    bool explained;
};

// A utc of 0 with a zone of 0 gives a fact that is not a date, so Date(0) stands for our failure
// to parse, while Date(1030130872, 0, false) is a date Python read without a zone.
MessageFacts Date(long long utc, int zone = 0, bool hasZone = true) {
    MessageFacts f;
    f.hasDate = true;
    f.dateParsed = utc != 0 || zone != 0;
    f.dateUtc = utc;
    f.dateZone = zone;
    f.dateHasZone = hasZone;
    return f;
}

// Only the To list is filled, since the address rules read the mailboxes of the field named in the
// case.
MessageFacts To(std::vector<FactMailbox> to) {
    MessageFacts f;
    f.to = std::move(to);
    return f;
}

// An empty local part means no id at all: Id("", "") has hasMessageId false.
MessageFacts Id(const char* local, const char* domain) {
    MessageFacts f;
    f.hasMessageId = *local != '\0';
    f.messageId = {local, domain};
    return f;
}

// Most explained cases sit next to a near miss that must stay unexplained. For "word read as zone
// E", 1030762088 + (-300 × 60) = 1030744088 matches Python's zoneless result and the word after
// the time starts with a capital letter. "eastern" has the same numbers but a lower-case letter,
// so no rule applies. "+-0500" gives 1032245970 + 300 × 60 = 1032263970.
TEST(AllowedDifferences, ExplainTheirOwnCasesAndNoWrongValue) {
    const Case cases[] = {
        {"no zone", "date", "Fri, 23 Aug 2002 19:27:52", Date(0), Date(1030130872, 0, false), true},
        {"zone without sign", "date", "Fri, 02 Aug 2002 23:37:59 0530", Date(0), Date(1028311679),
         true},
        {"word read as zone E", "date", "Fri, 30 Aug 02 21:48:08 Eastern Daylight Time",
         Date(1030762088, -300), Date(1030744088, 0, false), true},
        {"lower-case word is no zone", "date", "Fri, 30 Aug 02 21:48:08 eastern",
         Date(1030762088, -300), Date(1030744088, 0, false), false},
        {"two signs", "date", "Tue, 17 Sep 2002 11:59:30 +-0500", Date(1032245970, 300),
         Date(1032263970, 0, false), true},
        {"same zone, other instant", "date", "Tue, 17 Sep 2002 11:59:30 +0100",
         Date(1032256770, 60), Date(1032260370, 60), false},
        {"zone known to Python, we fail", "date", "Tue, 17 Sep 2002 11:59:30 +0100", Date(0),
         Date(1032260370, 60), false},
        {"blank in local part", "to", "<Undisclosed Recipients@d.example>",
         To({{"UndisclosedRecipients", "d.example"}}),
         To({{"Undisclosed Recipients", "d.example"}}), true},
        {"colon inside brackets", "to", "<Undisclosed-Recipient:;@d.example>",
         To({{"Undisclosed-Recipient", "d.example"}}), To({}), true},
        {"leading dots", "to", "<.0.@d.example>", To({{"0.", "d.example"}}),
         To({{".0.", "d.example"}}), true},
        {"missing comma", "to", "A <a@d.example> B <b@d.example>", To({{"a", "d.example"}}),
         To({{"a", "d.example"}, {"b", "d.example"}}), true},
        {"domain glued to the next word", "to", "a@b.example <a@b.example>",
         To({{"a", "b.examplea"}}), To({{"a", "b.example"}, {"a", "b.example"}}), false},
        {"bare address before brackets", "to", "a@b.example <c@b.example>",
         To({{"c", "b.example"}}), To({{"a", "b.example"}, {"c", "b.example"}}), true},
        {"bracketed address not after a bare one", "to", "a@b.example, <c@b.example>",
         To({{"c", "b.example"}}), To({{"a", "b.example"}, {"c", "b.example"}}), false},
        {"second at sign", "to", "x@y@z.example", To({{"x", "yz.example"}}), To({}), true},
        {"second at sign, invented domain", "to", "x@y@z.example", To({{"x", "yq.example"}}),
         To({}), false},
        {"domain without a second at sign", "to", "x@yz.example", To({{"x", "yz.example"}}), To({}),
         false},
        {"other local part", "to", "<a@d.example>", To({{"b", "d.example"}}),
         To({{"a", "d.example"}}), false},
        {"id without brackets", "message-id", "abc@d.example", Id("", ""), Id("abc", "d.example"),
         true},
        {"id with colons", "message-id", "<Mail2L:21:fork@d.example>",
         Id("Mail2L21fork", "d.example"), Id("", ""), true},
        {"id with an invented byte", "message-id", "<abc@d.example>", Id("abcx", "d.example"),
         Id("abc", "d.example"), false},
    };
    for (const Case& c : cases) {
        // The shown ours and python strings stay empty because the rules read only the input and
        // the two fact sets. The pointers refer to the case row, which outlives the call.
        const FieldDifference d{"file", c.field, 0, c.input, "", "", &c.ours, &c.python};
        const AllowedDifferences::Rule* rule = AllowedDifferences::Explain(d);
        // When a rule matches a case it should not, the message names that rule's reason.
        EXPECT_EQ(rule != nullptr, c.explained)
            << c.what << (rule ? std::string(": explained as ") + rule->reason : std::string());
    }
}

}  // namespace
