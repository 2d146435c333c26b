/*
 * Wraps the message codec's Base64 calls, copying between std::string and VqString at each
 * boundary.
 */
#include "protocol/VqBase64.h"

#include "message/VqCodec.h"

std::string VqBase64::encode(std::string_view bytes) {
    const VqString encoded = VqCodec::EncodeBase64(VqString(bytes.data(), bytes.size()), false);
    return std::string(encoded.data(), encoded.length());
}

std::optional<std::string> VqBase64::decode(std::string_view text) {
    VqString decoded;
    // A codec failure becomes an empty optional rather than partial output.
    if (!VqCodec::DecodeBase64(VqString(text.data(), text.size()), decoded)) return std::nullopt;
    return std::string(decoded.data(), decoded.length());
}
