#include "message/VqCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestUtil.h"

namespace {

// 57 input bytes make exactly one 76-character line (57 / 3 * 4 = 76) plus a newline. 58 bytes
// spill one group onto a second line: 76 + 1 + 4 + 1 = 82 characters. Passing false turns line
// breaks off. Empty input gives empty output with no newline.
TEST(VqCodec, Base64EncodesWithLinesOf76) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg==\n"},
        {"fo", "Zm8=\n"},
        {"foo", "Zm9v\n"},
        {std::string("\0\xff\xfe", 3), "AP/+\n"},
        {std::string(57, 'a'), std::string("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh")
                                       .append("YWFh") +
                                   "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(VqCodec::EncodeBase64(VqString(c.in.data(), c.in.size()))), c.out);
    const std::string long58 = S(VqCodec::EncodeBase64(VqString(58, 'a')));
    EXPECT_EQ(long58.size(), 76u + 1 + 4 + 1);
    EXPECT_EQ(long58[76], '\n');
    EXPECT_EQ(S(VqCodec::EncodeBase64(VqString(58, 'a'), false)).find('\n'), std::string::npos);
}

// Missing padding is accepted, folds and spaces are skipped, and decoding stops at padding, so
// junk after "==" is ignored. A lone character or a bad character fails. The output starts as
// "stale" to show it is replaced either way, and left empty on failure.
TEST(VqCodec, Base64DecodesLeniently) {
    struct Case {
        const char* in;
        bool ok;
        std::string out;
    };
    const Case cases[] = {
        {"Zm9v", true, "foo"},
        {"Zm9vYg==", true, "foob"},
        {"Zm9vYg", true, "foob"},
        {"Zm9vYmE", true, "fooba"},
        {"Zm9\r\n vYmFy", true, "foobar"},
        {"Zg==garbage!", true, "f"},
        {"Z", false, ""},
        {"Zm9v!", false, ""},
        {"", true, ""},
        {"AP/+", true, std::string("\0\xff\xfe", 3)},
    };
    for (const Case& c : cases) {
        VqString out("stale");
        EXPECT_EQ(VqCodec::DecodeBase64(c.in, out), c.ok) << c.in;
        EXPECT_EQ(S(out), c.out) << c.in;
    }
}

// The Q form of every byte must avoid whitespace, '?', '"' and parentheses, so it can sit inside
// an encoded word. The last line shows a space becoming '_' and '=' and '?' becoming hex escapes.
TEST(VqCodec, QEncodingRoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const VqString encoded = VqCodec::EncodeQ(VqString(all.data(), all.size()));
    EXPECT_EQ(S(encoded).find_first_of(" \t\r\n?\"()"), std::string::npos);
    VqString decoded;
    ASSERT_TRUE(VqCodec::DecodeQ(encoded, decoded));
    EXPECT_EQ(S(decoded), all);
    EXPECT_EQ(S(VqCodec::EncodeQ("a b=?")), "a_b=3D=3F");
}

TEST(VqCodec, Base64RoundTripsRandomBytes) {
    // Seeded from the gtest random seed, so a failure repeats with the same --gtest_random_seed.
    // Lengths 0 to 199 cover every remainder mod 3 and inputs longer than one line.
    std::mt19937 rng(static_cast<unsigned>(testing::UnitTest::GetInstance()->random_seed()));
    for (int n = 0; n < 200; ++n) {
        std::string bytes(static_cast<std::size_t>(n), '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        VqString out;
        ASSERT_TRUE(VqCodec::DecodeBase64(VqCodec::EncodeBase64(VqString(bytes.data(), n)), out));
        EXPECT_EQ(S(out), bytes);
    }
}

}  // namespace
