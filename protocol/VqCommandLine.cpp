#include "protocol/VqCommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void VqCommandLine::start(std::string_view text) {
    length_ = 0;
    refused_ = false;
    append(text);
}

void VqCommandLine::append(std::string_view text) {
    // Room is always kept for CR LF and a NUL byte.
    const size_t room = static_cast<size_t>(kCapacity - 3 - length_);
    const size_t n = std::min(text.size(), room);
    std::memcpy(buffer_ + length_, text.data(), n);
    length_ += static_cast<int>(n);
    buffer_[length_] = '\0';
}

bool VqCommandLine::isSafeArgument(std::string_view argument) {
    return argument.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool VqCommandLine::appendArgument(std::string_view argument, size_t maxLength) {
    if (!isSafeArgument(argument)) {
        refused_ = true;
        return false;
    }
    append(argument.substr(0, maxLength));
    return true;
}

void VqCommandLine::appendNumber(int number) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", number);
    append(std::string_view(digits, static_cast<size_t>(n)));
}

void VqCommandLine::finish() {
    buffer_[length_++] = '\r';
    buffer_[length_++] = '\n';
    buffer_[length_] = '\0';
}
