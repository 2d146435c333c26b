// What a person should do about an error an identity provider returned: the common AADSTS codes
// of Microsoft's sign-in, Google's invalid_grant and invalid_scope, and a fallback for the rest.
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace ProviderAdvice {

// After a valid token, the POP3 server still refused the login.
inline constexpr const char* kPopDisabled = "POP may be disabled for this mailbox at the provider";

// The AADSTS number in an error description ("AADSTS700082: The refresh token has expired...");
// 0 when there is none.
long aadstsCode(std::string_view description);

// What to do about the OAuth2 error `error` (RFC 6749 section 5.2) with its description.
std::string adviceFor(std::string_view error, std::string_view description);

// Whether the error means the sign-in (or the client's registration) will not work again without
// a person: a new sign-in, or a change at the provider.
bool isRefusalForGood(std::string_view error);

}  // namespace ProviderAdvice
