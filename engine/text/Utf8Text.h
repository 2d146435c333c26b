// Utf8Text: whether a text is well-formed UTF-8. The configuration's texts are plain bytes (older
// files hold single-byte code pages); the readable documents and the engine's own JSON files
// write a text as a string only when it is UTF-8. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace Utf8Text {

// True for well-formed UTF-8: no overlong forms, surrogates or values beyond U+10FFFF.
bool isValid(std::string_view text);

// The bytes in lower-case hexadecimal, two digits each: how a text that is not UTF-8 is written
// into those documents.
std::string hex(std::string_view bytes);

}  // namespace Utf8Text
