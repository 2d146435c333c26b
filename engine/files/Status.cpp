#include "engine/files/Status.h"

#include <cstring>

namespace {
// strerror_r in either of its two forms (GNU returns the text, POSIX fills the buffer); the text
// is copied at once, so no other thread's error can change it.
[[maybe_unused]] std::string textOf(const char* text, const char*) {
    return text;
}
[[maybe_unused]] std::string textOf(int result, const char* buffer) {
    return result == 0 ? std::string(buffer) : std::string("Unknown error");
}
}  // namespace

Status Status::ioError(std::string path, int errorNumber) {
    char buffer[256] = {};
    std::string reason = textOf(::strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    return Status(Code::IoError, std::move(path), errorNumber, std::move(reason));
}

Status Status::corruption(std::string path, std::string what) {
    return Status(Code::Corruption, std::move(path), 0, std::move(what));
}

std::string Status::toString() const {
    switch (code_) {
        case Code::Ok:
            return "OK";
        case Code::IoError:
            return "I/O error: " + path_ + ": " + reason_;
        case Code::Corruption:
            return "Corruption: " + path_ + ": " + reason_;
    }
    return "OK";
}
