// AddressText: the texts the download session and the recipient distribution build from parsed
// addresses: upper-cased "local@domain" and display names cut to the configuration's 128
// characters, and the control-character test that keeps a header text off a recipient line.
// Pure functions, any thread.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

class VqString;

class AddressText {
public:
    // The configuration's address and name texts hold at most this many characters.
    static constexpr std::size_t kMaxChars = 128;

    // ASCII letters upper-cased; every other byte unchanged.
    static std::string upper(std::string_view text);
    // "local@domain", cut to kMaxChars, upper-cased.
    static std::string address(const VqString& localPart, const VqString& domain);
    // A display name as written, cut to kMaxChars, upper-cased.
    static std::string name(const VqString& fullName);
    // True when the text holds a byte below 0x20 or DEL: such a text could add lines to a queue
    // file or commands to a session.
    static bool hasControlCharacter(std::string_view text);
    static std::string_view view(const VqString& text);
};
