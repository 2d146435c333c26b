/*
 * Checks the PKCE helpers. It tests the S256 challenge for a known verifier, and the fixed
 * lengths, alphabet and freshness of generated verifiers and states. It also checks that base64url
 * encoding and decoding give back the same bytes.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/oauth/Pkce.h"

namespace {

TEST(Pkce, ChallengeIsTheRfc7636Example) {
    // RFC 7636 appendix B.
    EXPECT_EQ(Pkce::challengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, VerifiersAndStatesAreFreshUnpaddedBase64Url) {
    std::set<std::string> seen;
    // One set is shared by verifiers and states, so across 50 rounds any repeat fails, even a
    // state that equals some verifier.
    for (int i = 0; i < 50; ++i) {
        const std::string verifier = Pkce::makeVerifier();
        const std::string state = Pkce::makeState();
        // 43 unpadded base64url characters carry 32 bytes (32 × 4 / 3 = 42.67, rounded up), and
        // the 32-character state carries 24 bytes.
        EXPECT_EQ(verifier.size(), 43u);  // RFC 7636 section 4.1: 43 to 128 characters
        EXPECT_EQ(state.size(), 32u);
        for (const std::string& text : {verifier, state}) {
            EXPECT_EQ(text.find_first_not_of(
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                      std::string::npos)
                << text;
            EXPECT_TRUE(seen.insert(text).second) << text;
        }
    }
}

TEST(Pkce, Base64UrlRoundTripsAtEveryLength) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Lengths 0 to 6 cover each remainder of the length modulo 3, and the two-byte case yields the
    // URL-safe characters '-' and '_'.
    const Case cases[] = {
        {"", ""},           {"f", "Zg"},         {"fo", "Zm8"},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"\xfb\xff", "-_8"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Pkce::base64Url(c.bytes), c.text);
        std::string back;
        ASSERT_TRUE(Pkce::decodeBase64Url(c.text, back)) << c.text;
        EXPECT_EQ(back, c.bytes);
    }
    std::string ignored;
    // Decoding accepts '=' padding even though encoding never writes it. It rejects a character
    // outside the alphabet, and a lone character, which holds only 6 bits.
    EXPECT_TRUE(Pkce::decodeBase64Url("Zm9vYg==", ignored));
    EXPECT_FALSE(Pkce::decodeBase64Url("Zm9v!", ignored));
    EXPECT_FALSE(Pkce::decodeBase64Url("Z", ignored));
}

}  // namespace
