/*
 * Builds upper-cased address and name texts from parsed VqString parts, cutting them before
 * upper-casing, and tests texts for control bytes.
 */
#include "engine/text/AddressText.h"

#include "engine/text/AsciiCase.h"
#include "message/VqString.h"

std::string AddressText::upper(std::string_view text) {
    return AsciiCase::upper(text);
}

std::string_view AddressText::view(const VqString& text) {
    return {text.data(), text.length()};
}

std::string AddressText::address(const VqString& localPart, const VqString& domain) {
    std::string text(view(localPart));
    text.push_back('@');
    text.append(view(domain));
    // The cut counts bytes, not characters: an address of 130 bytes keeps its first 128.
    if (text.size() > kMaxChars) text.resize(kMaxChars);
    return upper(text);
}

std::string AddressText::name(const VqString& fullName) {
    std::string text(view(fullName));
    if (text.size() > kMaxChars) text.resize(kMaxChars);
    return upper(text);
}

bool AddressText::hasControlCharacter(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // DEL counts as a control byte; bytes from 0x80 up do not.
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}
