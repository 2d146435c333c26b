/*
 * Keeps a command line as its wire bytes, always ending in CR LF, so text() is a view that drops
 * the last two bytes and every append inserts before them. The buffer is wiped on destruction and
 * before each assignment overwrites it.
 */
#include "protocol/VqCommandLine.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

VqCommandLine::VqCommandLine(std::string_view text) {
    append(text);
}

// The source keeps a bare CR LF, so it still holds a valid empty line.
VqCommandLine::VqCommandLine(VqCommandLine&& other) noexcept
    : wire_(std::exchange(other.wire_, std::string(kLineEnd))), refused_(other.refused_) {}

VqCommandLine& VqCommandLine::operator=(const VqCommandLine& other) {
    if (this != &other) {
        wipe();
        wire_ = other.wire_;
        refused_ = other.refused_;
    }
    return *this;
}

VqCommandLine& VqCommandLine::operator=(VqCommandLine&& other) noexcept {
    if (this != &other) {
        wipe();
        wire_ = std::exchange(other.wire_, std::string(kLineEnd));
        refused_ = other.refused_;
    }
    return *this;
}

VqCommandLine::~VqCommandLine() {
    wipe();
}

void VqCommandLine::wipe() {
    OPENSSL_cleanse(wire_.data(), wire_.size());
}

std::string_view VqCommandLine::text() const {
    return std::string_view(wire_).substr(0, wire_.size() - kLineEnd.size());
}

void VqCommandLine::append(std::string_view text) {
    // The text stays within kCapacity - 3 bytes: with CR LF and a NUL it fits the command buffer.
    const size_t length = wire_.size() - kLineEnd.size();
    // With kCapacity 1024 the text holds at most 1021 bytes; at 1000 bytes already, a 30-byte
    // append keeps only 21.
    const size_t room = static_cast<size_t>(kCapacity - 3) - length;
    wire_.insert(length, text.substr(0, std::min(text.size(), room)));
}

bool VqCommandLine::isSafeArgument(std::string_view argument) {
    // The explicit length keeps the NUL among the searched characters.
    return argument.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool VqCommandLine::appendArgument(std::string_view argument, size_t maxLength) {
    if (!isSafeArgument(argument)) {
        refused_ = true;
        return false;
    }
    // The argument is cut to maxLength first, then append may cut it again to fit.
    append(argument.substr(0, maxLength));
    return true;
}

void VqCommandLine::appendNumber(int number) {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    (void)error;  // 16 bytes hold every int
    append(std::string_view(digits, static_cast<size_t>(end - digits)));
}
