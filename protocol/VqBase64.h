// Base64 (RFC 4648 section 4: standard alphabet, "=" padding, no line breaks) for the SMTP and POP3
// authentication exchanges, through the message model's codec. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace VqBase64 {

std::string encode(std::string_view bytes);
// The bytes of `text`, or nothing when it is not Base64 (padding optional, white space skipped).
std::optional<std::string> decode(std::string_view text);

}  // namespace VqBase64
