/*
 * Implements base64 and Q encoding over raw bytes. The encoders build a new string whose size is
 * reserved up front from the input length. The decoders clear the output first and then fill it
 * byte by byte. The base64 decoder gathers 6-bit values in a 32-bit register and flushes three
 * bytes for every four symbols, then handles the short final group after the loop.
 */
#include "message/VqCodec.h"

#include <cstdint>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char kHex[] = "0123456789ABCDEF";

}  // namespace

namespace VqCodec {

VqString EncodeBase64(const VqString& in, bool lineBreaks) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const VqString::size_type n = in.length();
    VqString out;
    // Every started group of three bytes yields four characters, so 4 bytes give 8. The sum is
    // done in 64 bits, and the reserve adds one LF per 76 characters plus slack.
    const std::uint64_t chars = (static_cast<std::uint64_t>(n) + 2) / 3 * 4;
    out.reserve(static_cast<VqString::size_type>(chars + chars / 76 + 2));
    int column = 0;
    auto put = [&](char c) {
        out += c;
        if (lineBreaks && ++column == 76) {
            out += '\n';
            column = 0;
        }
    };
    VqString::size_type i = 0;
    // Only full groups are handled here: i + 2 < n keeps the third byte in range.
    for (; i + 2 < n; i += 3) {
        const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    // One or two bytes remain: 'Ma' becomes 'TWE=' and 'M' alone becomes 'TQ=='.
    if (i < n) {
        const std::uint32_t v = (p[i] << 16) | (i + 1 < n ? p[i + 1] << 8 : 0);
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    if (lineBreaks && column > 0) out += '\n';
    return out;
}

bool DecodeBase64(const VqString& in, VqString& out) {
    out.clear();
    out.reserve(in.length() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int count = 0;
    const char* p = in.data();
    for (VqString::size_type i = 0; i < in.length(); ++i) {
        const char c = p[i];
        // Anything after the first '=' is ignored, even if more base64 follows.
        if (c == '=') break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        const int v = Base64Value(c);
        if (v < 0) {
            out.clear();
            return false;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    if (count == 1) {
        out.clear();
        return false;
    }
    // Two or three leftover symbols hold 12 or 18 bits. The low 4 or 2 bits are padding and are
    // dropped, which leaves one or two bytes.
    if (count == 2) {
        out += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return true;
}

VqString EncodeQ(const VqString& in) {
    VqString out;
    out.reserve(in.length() * 3);
    for (VqString::size_type i = 0; i < in.length(); ++i) {
        // The byte is taken as unsigned so that c >> 4 stays within 0..15 for bytes above 0x7F.
        const auto c = static_cast<unsigned char>(in[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '!' || c == '*' || c == '+' || c == '-' || c == '/') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '_';
        } else {
            // For example '?' becomes '=3F', so 'a b?' becomes 'a_b=3F'.
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool DecodeQ(const VqString& in, VqString& out) {
    out.clear();
    const char* p = in.data();
    const VqString::size_type n = in.length();
    for (VqString::size_type i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < n && HexValue(p[i + 1]) >= 0 && HexValue(p[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(p[i + 1]) * 16 + HexValue(p[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

}  // namespace VqCodec
