/*
 * Tests VqString, a byte string with copy-on-write buffers: copies and substrings share one buffer
 * until one of them changes, and empty strings may share a single buffer. The cases check search,
 * change and comparison calls against expected values, along with stream input and output, buffer
 * growth and sharing across threads. A final test applies random edits to a VqString and a
 * std::string side by side, and both must hold the same bytes after every step.
 */
#include "message/VqString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "message/VqException.h"

namespace {

// Builds the std::string from data and length rather than c_str, so embedded NULs and shared
// substrings that are not terminated in place compare correctly.
std::string Str(const VqString& s) {
    return std::string(s.data(), s.length());
}

const auto npos = VqString::npos;

TEST(VqString, DefaultIsEmptyWithSixteenByteBuffer) {
    VqString s;
    EXPECT_EQ(s.length(), 0u);
    EXPECT_TRUE(s.empty());
    // A capacity of 15 leaves room for the terminating NUL in a 16-byte buffer; a null pointer
    // builds an empty string.
    EXPECT_EQ(s.capacity(), 15u);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_STREQ(VqString(nullptr).c_str(), "");
    EXPECT_STREQ(s.ClassName(), "VqString");
}

// Empty strings may share one buffer: a change to one of them must never show in another.
TEST(VqString, ChangingOneEmptyStringLeavesTheOthersEmpty) {
    struct Case {
        const char* what;
        void (*change)(VqString&);
    };
    const Case cases[] = {
        {"append", [](VqString& s) { s.append("abc"); }},
        {"write through operator[]", [](VqString& s) { s[0] = 'x'; }},
        {"c_str then resize",
         [](VqString& s) {
             s.c_str();
             s.resize(3, 'y');
         }},
        {"reserve then append",
         [](VqString& s) {
             s.reserve(4);
             s += 'z';
         }},
        {"upper case", [](VqString& s) { s.ConvertToUpperCase(); }},
        {"emptied by erase",
         [](VqString& s) {
             s.assign("abc");
             s.erase();
             s.append("d");
         }},
    };
    for (const Case& c : cases) {
        VqString a;
        VqString b;
        // c2 is an empty substring, which must also get the empty buffer and stay empty.
        VqString c2 = VqString("abc").substr(3);
        c.change(a);
        EXPECT_EQ(Str(b), "") << c.what;
        EXPECT_EQ(Str(c2), "") << c.what;
        EXPECT_STREQ(b.c_str(), "") << c.what;
        // Default strings made after the change must still be empty with the default capacity, so
        // the shared empty buffer itself was never written.
        EXPECT_EQ(VqString().capacity(), 15u) << c.what;
        EXPECT_EQ(Str(VqString()), "") << c.what;
        EXPECT_STREQ(VqString().c_str(), "") << c.what;
    }
}

TEST(VqString, CopyThenAppendLeavesOriginalUnchanged) {
    VqString a("hello");
    VqString b;
    b = a;
    // Assignment shares the buffer. The append then gives b its own copy, and a write through
    // operator[] does the same for c.
    EXPECT_EQ(a.data(), b.data());  // shared
    b.append(" world");
    EXPECT_EQ(Str(a), "hello");
    EXPECT_EQ(Str(b), "hello world");
    VqString c(a);
    c[0] = 'J';
    EXPECT_EQ(Str(a), "hello");
    EXPECT_EQ(Str(c), "Jello");
}

TEST(VqString, SubstringsShareUnlessEmpty) {
    VqString s("abcdefgh");
    VqString sub = s.substr(2, 3);
    EXPECT_EQ(Str(sub), "cde");
    // A non-empty substring points into the source buffer at its offset instead of copying.
    EXPECT_EQ(sub.data(), s.data() + 2);
    VqString none = s.substr(8);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.capacity(), 15u);
    // An empty substring, even one at the end of the source, gets the default empty buffer rather
    // than a pointer into the source.
    EXPECT_NE(none.data(), s.data() + 8);
    // A start past the end gives an empty result, and a count past the end stops at the end.
    EXPECT_EQ(Str(s.substr(99, 2)), "");
    EXPECT_EQ(Str(s.substr(6, 99)), "gh");
    // c_str on a shared substring copies, so it never writes into the source.
    EXPECT_STREQ(sub.c_str(), "cde");
    EXPECT_EQ(Str(s), "abcdefgh");
}

TEST(VqString, SearchEdgeCases) {
    const VqString abc("abc");
    const VqString empty;
    struct Case {
        const char* what;
        VqString::size_type got;
        VqString::size_type want;
    };
    // An empty needle matches at pos while pos is at most the length, but find_first_of with an
    // empty set matches only below the length. The not_of forms with an empty set find nothing,
    // and rfind clamps an oversized pos to the end.
    const Case cases[] = {
        {"find empty from 1", abc.find("", 1), 1},
        {"find empty from 3", abc.find("", 3), 3},
        {"find empty from 4", abc.find("", 4), npos},
        {"find longer", abc.find("abcd"), npos},
        {"find bc", abc.find("bc"), 1},
        {"find bc from 2", abc.find("bc", 2), npos},
        {"find with count", abc.find("cx", 0, 1), 2},
        {"find byte", abc.find('c'), 2},
        {"find byte past end", abc.find('c', 3), npos},
        {"rfind byte from 99", abc.rfind('c', 99), 2},
        {"rfind byte from 1", abc.rfind('c', 1), npos},
        {"rfind byte on empty", empty.rfind('c'), npos},
        {"rfind ab", VqString("abab").rfind("ab"), 2},
        {"rfind ab from 1", VqString("abab").rfind("ab", 1), 0},
        {"rfind empty", abc.rfind(""), 3},
        {"rfind empty from 1", abc.rfind("", 1), 1},
        {"rfind longer", abc.rfind("abcd"), npos},
        {"first_of empty set from 1", abc.find_first_of("", 1), 1},
        {"first_of past end", abc.find_first_of("", 3), npos},
        {"first_of cb", abc.find_first_of("cb"), 1},
        {"first_of none", abc.find_first_of("xyz"), npos},
        {"last_of ab", abc.find_last_of("ab"), 1},
        {"last_of ab from 0", abc.find_last_of("ab", 0), 0},
        {"last_of on empty", empty.find_last_of("a"), npos},
        {"first_not_of empty set", abc.find_first_not_of("", 0), npos},
        {"first_not_of ab", abc.find_first_not_of("ab"), 2},
        {"first_not_of all", abc.find_first_not_of("abc"), npos},
        {"last_not_of c", abc.find_last_not_of("c"), 1},
        {"last_not_of empty set", abc.find_last_not_of(""), npos},
        {"last_not_of on empty", empty.find_last_not_of("a"), npos},
        {"string needle", abc.find(VqString("c")), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(VqString, SearchFindsBytesAfterNul) {
    // The length-given constructor keeps NULs, and searches compare the bytes past them instead of
    // stopping.
    const VqString s("a\0b\0c", 5);
    EXPECT_EQ(s.find(VqString("\0c", 2)), 3u);
    EXPECT_EQ(s.find('c'), 4u);
    EXPECT_EQ(s.find_first_of(VqString("\0", 1)), 1u);
}

TEST(VqString, TrimDropsOnlyOuterWhiteSpace) {
    VqString blanks(" \t\r\n \n");
    // Only blanks, tabs, CR and LF count as white space, so a string made only of them trims to
    // empty.
    blanks.Trim();
    EXPECT_TRUE(blanks.empty());
    VqString s("\t a b \n");
    s.Trim();
    EXPECT_EQ(Str(s), "a b");
    VqString inner("x\x01");  // a control byte is not white space
    inner.Trim();
    EXPECT_EQ(inner.length(), 2u);
}

TEST(VqString, GetlineKeepsCrAndConsumesDelimiter) {
    std::istringstream in(std::string("ab\r\ncd"));
    VqString line;
    ASSERT_TRUE(getline(in, line));
    // The CR of a CRLF line stays in the line, and the '\n' delimiter is consumed so the next call
    // starts at "cd".
    EXPECT_EQ(Str(line), "ab\r");
    getline(in, line);
    EXPECT_EQ(Str(line), "cd");
    // The last line has no delimiter, so reading it sets eof.
    EXPECT_TRUE(in.eof());
    std::istringstream semi("x;y");
    getline(semi, line, ';');
    EXPECT_EQ(Str(line), "x");
}

TEST(VqString, OutputWritesEmbeddedNuls) {
    std::ostringstream out;
    // Output writes length bytes, so a NUL in the middle does not end the text.
    out << VqString("a\0b", 3);
    EXPECT_EQ(out.str(), std::string("a\0b", 3));
}

TEST(VqString, AppendToItselfDoubles) {
    VqString s("abc");
    // Appending a string to itself, or a range of its own buffer, must give the doubled or
    // extended value even though source and destination overlap.
    s.append(s);
    EXPECT_EQ(Str(s), "abcabc");
    s += s;
    EXPECT_EQ(Str(s), "abcabcabcabc");
    VqString t("0123456789");
    t.reserve(100);
    t.append(t.data() + 2, 3);  // a source inside the own buffer
    EXPECT_EQ(Str(t), "0123456789234");
    t.insert(0, t.data() + 10, 3);
    EXPECT_EQ(Str(t), "2340123456789234");
}

TEST(VqString, BuffersGrowInPowersOfTwo) {
    VqString s;
    std::vector<VqString::size_type> seen;
    for (int i = 0; i < 200; ++i) {
        s += 'x';
        // Each new buffer size is recorded as capacity + 1. Over 200 single-byte appends these are
        // 16, 32, 64, 128 and 256 bytes, so each growth doubles the buffer.
        if (seen.empty() || seen.back() != s.capacity() + 1) seen.push_back(s.capacity() + 1);
    }
    EXPECT_EQ(seen, (std::vector<VqString::size_type>{16, 32, 64, 128, 256}));
}

TEST(VqString, ChangingOperations) {
    struct Case {
        const char* what;
        VqString got;
        const char* want;
    };
    // apply takes the string by value, changes the copy and returns it, so each case starts from a
    // fresh string.
    auto apply = [](VqString s, auto&& f) {
        f(s);
        return s;
    };
    // Insert positions past the end append, and replace with a null source and count 0 only
    // erases. Case conversion changes ASCII letters only, leaving the bytes 0xE4 and 0xC4 alone.
    const Case cases[] = {
        {"insert middle", apply(VqString("ad"), [](VqString& s) { s.insert(1, "bc"); }), "abcd"},
        {"insert past end", apply(VqString("ab"), [](VqString& s) { s.insert(9, "c"); }), "abc"},
        {"insert fill", apply(VqString("ad"), [](VqString& s) { s.insert(1, 2, 'x'); }), "axxd"},
        {"replace shorter", apply(VqString("abcdef"), [](VqString& s) { s.replace(1, 3, "X"); }),
         "aXef"},
        {"replace longer", apply(VqString("abc"), [](VqString& s) { s.replace(1, 1, "XYZ"); }),
         "aXYZc"},
        {"replace substring form",
         apply(VqString("abc"), [](VqString& s) { s.replace(0, 1, VqString("12345"), 1, 2); }),
         "23bc"},
        {"erase middle", apply(VqString("abcdef"), [](VqString& s) { s.erase(2, 2); }), "abef"},
        {"erase to end", apply(VqString("abcdef"), [](VqString& s) { s.erase(3); }), "abc"},
        {"erase all", apply(VqString("abc"), [](VqString& s) { s.erase(); }), ""},
        {"erase with null source keeps the rest",
         apply(VqString("abc"), [](VqString& s) { s.replace(0, 1, nullptr, 0); }), "bc"},
        {"resize shrink", apply(VqString("abcdef"), [](VqString& s) { s.resize(2); }), "ab"},
        {"resize grow", apply(VqString("ab"), [](VqString& s) { s.resize(4, '-'); }), "ab--"},
        {"assign fill", apply(VqString("ab"), [](VqString& s) { s.assign(3, 'z'); }), "zzz"},
        {"upper", apply(VqString("aBc-\xe4"), [](VqString& s) { s.ConvertToUpperCase(); }),
         "ABC-\xe4"},
        {"lower", apply(VqString("AbC-\xc4"), [](VqString& s) { s.ConvertToLowerCase(); }),
         "abc-\xc4"},
        {"clear", apply(VqString("ab"), [](VqString& s) { s.clear(); }), ""},
        {"concat", VqString("ab") + "cd" + 'e' + VqString("f"), "abcdef"},
        {"char first", 'x' + VqString("y"), "xy"},
        {"pointer first", "x" + VqString("y"), "xy"},
    };
    for (const Case& c : cases) EXPECT_EQ(Str(c.got), c.want) << c.what;
}

TEST(VqString, InPlaceChangesOfTrimmedSubstring) {
    // A private string whose value starts inside its buffer: growth uses the room before it,
    // or moves the value to the front.
    VqString s("    abcdefghij");
    // Trim leaves "abcdefghij" starting four bytes into its buffer, so inserting two bytes can use
    // that room.
    s.Trim();
    s.insert(0, "12");
    EXPECT_EQ(Str(s), "12abcdefghij");
    s.append("KLMNOPQ");
    EXPECT_EQ(Str(s), "12abcdefghijKLMNOPQ");
    VqString t("      abc");
    t.Trim();
    t.append("0123456789");  // start + new length reaches the buffer end: moves to front
    EXPECT_EQ(Str(t), "abc0123456789");
    EXPECT_STREQ(t.c_str(), "abc0123456789");
}

TEST(VqString, ComparisonsAndCaseInsensitiveCompare) {
    EXPECT_EQ(VqString("abc").compare("abc"), 0);
    EXPECT_LT(VqString("ab").compare("abc"), 0);
    EXPECT_GT(VqString("abd").compare(VqString("abc")), 0);
    EXPECT_EQ(VqString("xabcx").compare(1, 3, "abc"), 0);
    EXPECT_EQ(VqString("abc").compare(0, 0, nullptr), 0);
    // A null pointer counts as empty: a zero-length range compares equal, and a two-byte range
    // compares greater, giving 1.
    EXPECT_EQ(VqString("abc").compare(0, 2, nullptr), 1);
    // Operators take bytes as signed: 0x80 sorts before 'a'.
    EXPECT_TRUE(VqString("\x80") < VqString("a"));
    EXPECT_TRUE(VqString("ab") < "abc");
    EXPECT_TRUE("abc" > VqString("ab"));
    EXPECT_TRUE(VqString("") == static_cast<const char*>(nullptr));
    EXPECT_TRUE(VqString("a\0b", 3) != VqString("a\0c", 3));
    EXPECT_TRUE(VqString("ab") <= VqString("ab"));
    EXPECT_TRUE(VqString("b") >= "ab");

    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    // CompareNoCase returns -1, 0 or 1; a proper prefix sorts first, and two empty strings are
    // equal.
    const Case cases[] = {
        {"From", "FROM", 0}, {"from", "From:", -1}, {"b", "A", 1}, {"", "", 0}, {"a", "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNoCase(VqString(c.a), VqString(c.b)), c.want) << c.a << " " << c.b;
        EXPECT_EQ(CompareNoCase(VqString(c.a), c.b), c.want);
        EXPECT_EQ(CompareNoCase(c.a, VqString(c.b)), c.want);
    }
    // The third argument limits the comparison to that many bytes, so "Received" and "RECEIVE"
    // match over 7 bytes, and "abc" and "ABD" over 2.
    EXPECT_EQ(CompareNoCase(VqString("Received"), "RECEIVE", 7), 0);
    EXPECT_EQ(CompareNoCase("abc", VqString("ABD"), 2), 0);
}

TEST(VqString, CopyAndIndexing) {
    const VqString s("hello");
    char buf[8] = {};
    // From offset 3 only "lo" remains, so 2 bytes are copied although 3 were asked for; an offset
    // past the end copies nothing.
    EXPECT_EQ(s.copy(buf, 3, 3), 2u);
    EXPECT_EQ(std::string(buf, 2), "lo");
    EXPECT_EQ(s.copy(buf, 3, 9), 0u);
    EXPECT_EQ(s[1], 'e');
    // Indexing at the length reads the terminating NUL, and at with an index far past the end
    // returns NUL instead of throwing.
    EXPECT_EQ(s[5], '\0');
    EXPECT_EQ(s.at(100), '\0');
    VqString a("x"), b("yz");
    a.swap(b);
    EXPECT_EQ(Str(a), "yz");
    EXPECT_EQ(Str(b), "x");
}

TEST(VqString, SharedBuffersSurviveOtherThreads) {
    // The text is longer than 15 bytes, so it gets a larger buffer. Each thread's lambda holds a
    // copy that shares that buffer, and each loop builds and extends substrings of it, so sharing
    // is made and ended from four threads at once.
    VqString source("a shared text that is long enough to need a larger buffer");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([source] {
            for (int i = 0; i < 10000; ++i) {
                VqString copy(source, 2, 6);
                copy += 'x';
            }
        });
    for (auto& t : threads) t.join();
    // The source must read the same after all threads have ended.
    EXPECT_EQ(Str(source.substr(2, 6)), "shared");
}

TEST(VqException, MessagesAreFixed) {
    // what and Message give a fixed text for each exception type.
    EXPECT_STREQ(VqException().what(), "Unspecified error");
    EXPECT_STREQ(VqBoundsException().what(), "Bounds error");
    EXPECT_STREQ(VqBoundsException().Message(), "Bounds error");
}

}  // namespace

namespace {

// Random edits of shared, trimmed and private strings checked against std::string, so every
// branch of the in-place and reallocating change paths is compared with a reference.
TEST(VqString, RandomEditsMatchStdString) {
    // The seed comes from googletest, so a failing run can be repeated with the same
    // --gtest_random_seed.
    std::mt19937 rng(static_cast<unsigned>(testing::UnitTest::GetInstance()->random_seed()));
    // pick returns 0 to n + 1, so positions and counts can run one past the end; for an empty
    // string it returns 0.
    auto pick = [&rng](std::uint32_t n) {
        return n == 0 ? 0 : static_cast<std::uint32_t>(rng() % (n + 2));
    };
    for (int round = 0; round < 300; ++round) {
        VqString s("  seed text  ");
        std::string ref = "  seed text  ";
        std::vector<VqString> sharers;
        for (int step = 0; step < 60; ++step) {
            const std::uint32_t len = s.length();
            const std::uint32_t pos = pick(len);
            const std::uint32_t count = pick(len);
            const std::string piece(rng() % 40, static_cast<char>('a' + rng() % 26));
            // std::string throws when a position exceeds its size, so the reference clamps the
            // position to the size, which is what VqString is expected to do with a position past
            // the end.
            const std::size_t p = std::min<std::size_t>(pos, ref.size());
            switch (rng() % 8) {
                case 0:
                    s.insert(pos, piece.c_str());
                    ref.insert(p, piece);
                    break;
                case 1:
                    s.erase(pos, count);
                    ref.erase(p, count);
                    break;
                case 2:
                    s.replace(pos, count, piece.data(), static_cast<std::uint32_t>(piece.size()));
                    ref.replace(p, count, piece);
                    break;
                case 3:
                    s.append(s, pos, count);
                    ref.append(ref, p, count);
                    break;
                case 4:
                    s.Trim();
                    // The reference trims the same four bytes that Trim removes; when only those
                    // bytes remain, the first erase already empties it.
                    ref.erase(0, ref.find_first_not_of(" \t\r\n") == std::string::npos
                                     ? ref.size()
                                     : ref.find_first_not_of(" \t\r\n"));
                    ref.erase(ref.find_last_not_of(" \t\r\n") + 1);
                    break;
                case 5:
                    // Keeping copies in sharers leaves the buffer of s shared, so later edits must
                    // take the copy-on-write path.
                    sharers.push_back(s);
                    break;
                case 6:
                    // Assigning a substring makes s share its source's buffer at an offset.
                    s = s.substr(pos, count);
                    ref = ref.substr(p, count);
                    break;
                default:
                    s.insert(pos, 2, ' ');
                    ref.insert(p, 2, ' ');
                    break;
            }
            // ASSERT stops at the first mismatch, and the message names the round and step where
            // it happened.
            ASSERT_EQ(std::string(s.data(), s.length()), ref)
                << "round " << round << " step " << step;
        }
        // After any mix of edits, c_str must still give the value ending in a NUL.
        ASSERT_STREQ(s.c_str(), ref.c_str());
    }
}

}  // namespace
