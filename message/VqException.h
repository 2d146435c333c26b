// The exceptions of the message model. Only the indexed accessors of the header, address,
// parameter, word and body-part lists throw, and only VqBoundsException; parsing never throws.
// Plain values; usable from any thread.
#pragma once

#include <exception>

class VqException : public std::exception {
public:
    explicit VqException(const char* message = "Unspecified error") : message_(message) {}
    ~VqException() override = default;

    const char* Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
};

class VqBoundsException : public VqException {
public:
    VqBoundsException() : VqException("Bounds error") {}
};
