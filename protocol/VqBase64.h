// Base64 encoding (RFC 4648 section 4: standard alphabet, "=" padding, no line breaks) for the SMTP
// authentication commands. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

std::string VqBase64Encode(std::string_view bytes);
