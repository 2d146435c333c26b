// MailboxLogin: how a download session learns the way to log in to a mailbox whose sign-in is not
// its password. Before it connects, the session asks for an access token; the sign-in refreshes
// the token when it must and says when a person has to sign in again. A session without one (or
// for a mailbox signed in with its password) logs in with USER and PASS. Called on the POP3
// worker thread, one session at a time.
#pragma once

#include <cstdint>
#include <string>

struct MailboxEntry;

class MailboxLogin {
public:
    enum class Way {
        Password,     // USER and PASS, as configured
        Token,        // AUTH with the access token below
        NeedsSignIn,  // a person must sign in again: the mailbox is not read
        Unavailable,  // no token now (the provider cannot be reached); tried again next time
    };
    struct Answer {
        Way way = Way::Password;
        std::string user;              // the name the token was issued for (the mailbox's, usually)
        std::string accessToken;       // never logged
        std::int64_t tokenExpiry = 0;  // seconds since the epoch, when known
        // Why, and what to do, for NeedsSignIn and Unavailable; never holds a token.
        std::string reason;
        // For NeedsSignIn: false once the reason was reported, so that it is told once only.
        bool firstReport = true;
    };

    virtual ~MailboxLogin() = default;

    virtual Answer prepare(const MailboxEntry& mailbox) = 0;
    // The server refused a token that the provider had just issued or renewed.
    virtual void tokenRefused(const MailboxEntry& mailbox, const std::string& serverReason) = 0;
};
