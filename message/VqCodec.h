// Byte transforms of the message model: base64 (RFC 2045 section 6.8) and the Q encoding of
// RFC 2047 encoded words (section 4.2). Pure functions; callable from any thread.
#pragma once

#include "message/VqString.h"

namespace VqCodec {

// Base64 with '=' padding. With line breaks the output is cut into lines of 76 characters,
// each ended by LF (so non-empty output always ends with LF); without, it is one line.
VqString EncodeBase64(const VqString& in, bool lineBreaks = true);
// Lenient base64 decoding, as mail readers do it: white space (CR, LF, TAB, SPACE) is skipped,
// decoding ends at the first '=', and missing padding is tolerated. Fails (returns false, out
// empty) on any other byte outside the alphabet, or when a lone final character carries less
// than one byte.
bool DecodeBase64(const VqString& in, VqString& out);

// Q encoding for a display name: letters, digits and ! * + - / stay, SPACE becomes '_',
// every other byte becomes =XX with upper-case hexadecimal digits.
VqString EncodeQ(const VqString& in);
// Q decoding: '_' is SPACE, =XX is a byte (hexadecimal digits of either case); an '=' not
// followed by two hexadecimal digits is kept as it stands, as mail readers show it. Never fails.
bool DecodeQ(const VqString& in, VqString& out);

}  // namespace VqCodec
