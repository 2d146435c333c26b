/*
 * Collects every (type, text) pair a tokenizer yields from a string and compares the list with the
 * expected one, for the RFC 822 and RFC 1521 tokenizers and for VqTokenString. All<> drives a
 * tokenizer the way callers do: Type() gives the first token's type, and prefix ++ moves on and
 * returns the next type until kNull. The remaining tests cover what follows an error token, how
 * Restart() rescans, what StripDelimiters() keeps, and how a token run spans the source text
 * between tokens.
 */
#include "message/VqRfc1521Tokenizer.h"
#include "message/VqRfc822Tokenizer.h"
#include "message/VqTokenString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// The cap of 50 tokens stops a tokenizer that never reaches kNull from looping forever, so such a
// failure shows up as a long, mismatched list.
template <typename Tokenizer>
Tokens All(const char* text) {
    Tokens out;
    Tokenizer t{VqString(text)};
    for (int type = t.Type(); type != VqTokenizer::kNull; type = ++t) {
        out.emplace_back(type, std::string(t.Token().data(), t.Token().length()));
        if (out.size() > 50) break;
    }
    return out;
}

// Short names for the token types, so that each expected list fits on one line.
constexpr int E = VqTokenizer::kError, S = VqTokenizer::kSpecial, A = VqTokenizer::kAtom,
              C = VqTokenizer::kComment, Q = VqTokenizer::kQuotedString,
              D = VqTokenizer::kDomainLiteral, T = VqTokenizer::kTSpecial, K = VqTokenizer::kToken;

TEST(VqRfc822Tokenizer, CutsTextIntoTokens) {
    struct Case {
        const char* text;
        Tokens want;
    };
    // A '/' is not a special under RFC 822, so "text/plain" is one atom. Nested parentheses and an
    // escaped ')' stay inside one comment. An unterminated comment or quoted string gives a single
    // empty kError token and nothing after it. The control byte \x01 separates two atoms without
    // becoming a token, and bytes above 0x7f stay inside an atom.
    const Case cases[] = {
        {"", {}},
        {"  \t\r\n ", {}},
        {"a.b@c", {{A, "a"}, {S, "."}, {A, "b"}, {S, "@"}, {A, "c"}}},
        {"text/plain", {{A, "text/plain"}}},
        {"(a (b \\) c) d) x", {{C, "(a (b \\) c) d)"}, {A, "x"}}},
        {"(unterminated ( )", {{E, ""}}},
        {"\"a \\\" b\" c", {{Q, "\"a \\\" b\""}, {A, "c"}}},
        {"x \"open", {{A, "x"}, {E, ""}}},
        {"[1.2.3.4]>", {{D, "[1.2.3.4]"}, {S, ">"}}},
        {"a\x01"
         "b",
         {{A, "a"}, {A, "b"}}},
        {"\xc3\xa9t\xc3\xa9 <x>", {{A, "\xc3\xa9t\xc3\xa9"}, {S, "<"}, {A, "x"}, {S, ">"}}},
    };
    // Streaming c.text names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(All<VqRfc822Tokenizer>(c.text), c.want) << c.text;
}

TEST(VqRfc1521Tokenizer, CutsTextIntoTokens) {
    // Under RFC 1521, '/', ';' and '=' are tspecials, while '-' stays inside the token "us-ascii".
    EXPECT_EQ(All<VqRfc1521Tokenizer>("text/plain; charset=us-ascii"), (Tokens{{K, "text"},
                                                                               {T, "/"},
                                                                               {K, "plain"},
                                                                               {T, ";"},
                                                                               {K, "charset"},
                                                                               {T, "="},
                                                                               {K, "us-ascii"}}));
    // A '.' is not a tspecial here, so "a.b" is one token, but '?' is one.
    EXPECT_EQ(All<VqRfc1521Tokenizer>("a.b?c"), (Tokens{{K, "a.b"}, {T, "?"}, {K, "c"}}));
    // Quoted strings and bracketed literals keep the same types as under RFC 822, and the space
    // between them yields no token.
    EXPECT_EQ(All<VqRfc1521Tokenizer>("x=\"q\" [lit]"),
              (Tokens{{K, "x"}, {T, "="}, {Q, "\"q\""}, {D, "[lit]"}}));
}

// Once kError has been returned, every further ++ gives kNull. Restart() scans again from the
// start and returns the first token's type.
TEST(VqTokenizer, ErrorIsFollowedByNullAndRestartRescans) {
    VqRfc822Tokenizer t("a \"b");
    EXPECT_EQ(t.Type(), A);
    EXPECT_EQ(++t, E);
    EXPECT_EQ(++t, VqTokenizer::kNull);
    EXPECT_EQ(++t, VqTokenizer::kNull);
    EXPECT_EQ(t.Restart(), A);
    EXPECT_EQ(std::string(t.Token().data(), t.Token().length()), "a");
}

// Only the outer quote, parenthesis or bracket is removed, and escape backslashes stay. An atom
// comes back unchanged, and "" becomes empty.
TEST(VqTokenizer, StripDelimitersKeepsBackslashes) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"\"a\\\"b\"", "a\\\"b"}, {"(c)", "c"}, {"[d]", "d"}, {"\"\"", ""}, {"atom", "atom"},
    };
    for (const Case& c : cases) {
        VqRfc822Tokenizer t(c.text);
        t.StripDelimiters();
        EXPECT_EQ(std::string(t.Token().data(), t.Token().length()), c.want) << c.text;
    }
}

// Extend(t) grows the run through the end of t's token, while ExtendTo(t) stops where t's token
// starts. The first run therefore keeps the comment and the double space, and the second ends with
// the space before ',' but not the comma.
TEST(VqTokenString, KeepsSpacingBetweenTokens) {
    const VqString text("a (x)  b , c");
    VqRfc822Tokenizer t(text);
    VqTokenString run(text);
    run.SetFirst(t);
    ++t;  // comment
    ++t;  // b
    run.Extend(t);
    EXPECT_EQ(std::string(run.Tokens().data(), run.Tokens().length()), "a (x)  b");
    ++t;  // ,
    run.ExtendTo(t);
    EXPECT_EQ(std::string(run.Tokens().data(), run.Tokens().length()), "a (x)  b ");
    EXPECT_EQ(run.Tokens().data(), text.data());  // a view, not a copy
}

}  // namespace
