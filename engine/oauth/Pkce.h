// Proof Key for Code Exchange (RFC 7636) and the `state` of an authorization request: random
// values from OpenSSL's generator, the S256 challenge, and the base64url text (RFC 4648 section 5,
// no padding) they are written in. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace Pkce {

// A new code verifier: 32 random bytes as 43 base64url characters (RFC 7636 section 4.1).
std::string makeVerifier();
// BASE64URL(SHA256(verifier)) (RFC 7636 section 4.2).
std::string challengeS256(std::string_view verifier);
// A new `state`: 24 random bytes as 32 base64url characters.
std::string makeState();
// `bytes` in base64url without padding.
std::string base64Url(std::string_view bytes);
// The bytes of base64url (or base64) text with or without padding; false when it is not one.
bool decodeBase64Url(std::string_view text, std::string& bytes);

}  // namespace Pkce
