// FixedText: a fixed-size, NUL-terminated character field of the configuration record.
//
// Keeps the field's exact bytes (those after the NUL included) so a record reads back and writes
// out byte for byte. Reading never runs past the array, even when a damaged file left no NUL in
// it. A plain value; not synchronised.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

template <std::size_t N>
struct FixedText {
    static constexpr std::size_t kSize = N;
    // The most characters the field keeps: a NUL always follows them.
    static constexpr std::size_t kMaxChars = N - 1;

    std::array<char, N> bytes{};

    // The text up to the first NUL, or the whole array when there is none.
    std::string_view view() const {
        const void* nul = std::memchr(bytes.data(), 0, N);
        std::size_t length =
            nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) : N;
        return {bytes.data(), length};
    }
    bool empty() const { return bytes[0] == '\0'; }

    // Zero-fills the field, then copies at most `maxChars` characters of `text` (never more than
    // N - 1, so a NUL always follows), stopping early at a NUL inside `text`.
    void assign(std::string_view text, std::size_t maxChars = kMaxChars) {
        bytes.fill('\0');
        std::size_t limit = maxChars < kMaxChars ? maxChars : kMaxChars;
        std::size_t nul = text.find('\0');
        if (nul != std::string_view::npos) text = text.substr(0, nul);
        std::size_t n = text.size() < limit ? text.size() : limit;
        std::memcpy(bytes.data(), text.data(), n);
    }

    friend bool operator==(const FixedText&, const FixedText&) = default;
};
