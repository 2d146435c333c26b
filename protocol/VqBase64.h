// Base64 encoding (RFC 4648 section 4: standard alphabet, "=" padding, no line breaks) for the SMTP
// authentication commands. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

namespace VqBase64 {

std::string encode(std::string_view bytes);

}  // namespace VqBase64
