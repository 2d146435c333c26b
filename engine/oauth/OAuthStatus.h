// OAuthStatus: the outcome of a step of the OAuth2 sign-in (a request to the identity provider,
// the browser's redirect, the token file), with what happened and what a person should do.
//
// The code tells the caller how to go on: Temporary (the provider could not be reached or failed
// on its side: try again at the next session, the sign-in stands), NeedsSignIn (the provider
// refused the sign-in for good: no further request until someone signs in again), Pending (a
// device-code sign-in not yet approved), Invalid (a setting, a pasted answer or a redirect that
// cannot be used) and File (the token file cannot be read or written). The texts never hold a
// token, a code, a verifier or a secret: they are written for the log and the dialog. A plain
// value, safe to copy between threads.
#pragma once

#include <string>
#include <utility>

class [[nodiscard]] OAuthStatus {
public:
    enum class Code { Ok, Temporary, NeedsSignIn, Pending, Invalid, File };

    OAuthStatus() = default;
    OAuthStatus(Code code, std::string message, std::string advice = {})
        : code_(code), message_(std::move(message)), advice_(std::move(advice)) {}

    bool ok() const { return code_ == Code::Ok; }
    explicit operator bool() const { return ok(); }
    Code code() const { return code_; }
    bool needsSignIn() const { return code_ == Code::NeedsSignIn; }

    // What happened, e.g. "The identity provider refused the refresh token (invalid_grant)".
    const std::string& message() const { return message_; }
    // What to do about it; may be empty.
    const std::string& advice() const { return advice_; }
    // "<message>. <advice>", or the message alone.
    std::string toString() const;

    // For NeedsSignIn: true when the mark was found in the token file (it was reported when it
    // was set), false when this very call set it.
    bool alreadyReported() const { return alreadyReported_; }
    OAuthStatus& markReported(bool reported) {
        alreadyReported_ = reported;
        return *this;
    }

private:
    Code code_ = Code::Ok;
    std::string message_;
    std::string advice_;
    bool alreadyReported_ = false;
};
