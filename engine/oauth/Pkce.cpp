/*
 * Makes PKCE verifiers and `state` values from OpenSSL random bytes, hashes a verifier with
 * SHA-256 for the S256 challenge, and converts between bytes and unpadded base64url. randomText
 * and challengeS256 both end in base64Url. decodeBase64Url is its reverse and also takes standard
 * base64 characters and trailing padding.
 */
#include "engine/oauth/Pkce.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>

namespace {

// The 64 characters in value order: a six-bit group with value n is written as kAlphabet[n].
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// n random bytes become ceil(4n/3) characters: 32 give 43 and 24 give 32.
std::string randomText(int bytes) {
    std::string random(static_cast<std::size_t>(bytes), '\0');
    // Without good randomness a verifier or state could be guessed; there is no safe way on.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), bytes) != 1) std::abort();
    return Pkce::base64Url(random);
}

// Both '-' and '+' map to 62, and both '_' and '/' to 63, so standard base64 decodes too; '=' and
// anything else give -1.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-' || c == '+') return 62;
    if (c == '_' || c == '/') return 63;
    return -1;
}

}  // namespace

namespace Pkce {

std::string base64Url(std::string_view bytes) {
    std::string out;
    // Four characters per started group of three bytes is an upper bound, since no padding is
    // written.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group of three bytes forms 24 bits, written as four characters from the top six
    // bits down.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16 |
                         static_cast<unsigned char>(bytes[i + 1]) << 8 |
                         static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(kAlphabet[(value >> shift) & 63]);
    }
    // One or two bytes are left: one gives two characters, two give three. Example: "M" (77) makes
    // value 0x4D0000, indices 19 and 16, text "TQ".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(value >> 18) & 63]);
        out.push_back(kAlphabet[(value >> 12) & 63]);
        if (rest == 2) out.push_back(kAlphabet[(value >> 6) & 63]);
    }
    return out;
}

bool decodeBase64Url(std::string_view text, std::string& bytes) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.size() % 4 == 1) return false;
    bytes.clear();
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const int v = valueOf(c);
        if (v < 0) return false;
        // The unsigned accumulator may wrap on long input, which does no harm: only its low bits
        // are read. The two or four bits left after the last character are dropped.
        value = (value << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return true;
}

std::string makeVerifier() {
    return randomText(32);
}

std::string makeState() {
    return randomText(24);
}

// The SHA-256 digest is 32 bytes, so the challenge is 43 characters; a digest failure aborts, as
// randomText does.
std::string challengeS256(std::string_view verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        std::abort();
    }
    return base64Url(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace Pkce
