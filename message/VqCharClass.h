// The byte classes of the message model: one 256-entry table of flag bits, shared by the
// tokenizers, VqString::Trim and the header field splitter, plus ASCII-only case mapping.
// Pure functions over constant data; callable from any thread.
#pragma once

#include <array>
#include <cstdint>

namespace VqCharClass {

enum : std::uint8_t {
    kControl = 1,   // 0x00..0x1F and 0x7F
    kSpace = 2,     // TAB, LF, CR, SPACE
    kSpecial = 4,   // RFC 822 specials
    kTSpecial = 8,  // RFC 1521 tspecials
};

constexpr std::array<std::uint8_t, 256> MakeTable() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] |= kControl;
    t[0x7F] |= kControl;
    for (unsigned char c : {'\t', '\n', '\r', ' '}) t[c] |= kSpace;
    for (unsigned char c : {'(', ')', '<', '>', '@', ',', ';', ':', '\\', '"', '.', '[', ']'})
        t[c] |= kSpecial;
    for (unsigned char c :
         {'(', ')', '<', '>', '@', ',', ';', ':', '\\', '"', '/', '[', ']', '?', '='})
        t[c] |= kTSpecial;
    return t;
}

inline constexpr std::array<std::uint8_t, 256> kTable = MakeTable();

constexpr bool Has(char c, std::uint8_t bits) {
    return (kTable[static_cast<unsigned char>(c)] & bits) != 0;
}

constexpr bool IsSpace(char c) {
    return Has(c, kSpace);
}

// Case mapping is ASCII-only whatever the process locale, so that header names and addresses
// compare the same on every machine.
constexpr char ToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
constexpr char ToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace VqCharClass
