#include "protocol/VqCommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void VqCommandLine::Begin(std::string_view text) {
    length = 0;
    refused = false;
    Append(text);
}

void VqCommandLine::Append(std::string_view text) {
    // Room is always kept for CR LF and a NUL byte.
    const size_t room = static_cast<size_t>(kCapacity - 3 - length);
    const size_t n = std::min(text.size(), room);
    std::memcpy(buffer + length, text.data(), n);
    length += static_cast<int>(n);
    buffer[length] = '\0';
}

bool VqCommandLine::IsSafeArgument(std::string_view argument) {
    return argument.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool VqCommandLine::AppendArgument(std::string_view argument, size_t maxLength) {
    if (!IsSafeArgument(argument)) {
        refused = true;
        return false;
    }
    Append(argument.substr(0, maxLength));
    return true;
}

void VqCommandLine::AppendNumber(int number) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", number);
    Append(std::string_view(digits, static_cast<size_t>(n)));
}

void VqCommandLine::End() {
    buffer[length++] = '\r';
    buffer[length++] = '\n';
    buffer[length] = '\0';
}
