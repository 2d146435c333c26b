// OAuthCommand: `velquorin-config oauth ...`, the OAuth2 sign-in of mailboxes without the desktop.
//
//   oauth login MAILBOX [--device]   sign the mailbox in: print the address to open in a browser
//                                    and take the final address (or the code) pasted back, or
//                                    let a browser on this machine finish by itself; with
//                                    --device (Microsoft), print a code to enter instead; an
//                                    app-only mailbox signs in with the app's credentials
//   oauth status                     each OAuth2 mailbox: account, token expiry, last renewal,
//                                    or why it needs sign-in
//   oauth logout MAILBOX             forget the mailbox's tokens
//
// MAILBOX is the mailbox's user name as configured (SERVER/NAME when two servers have one name).
// Exit status: 0 done, 1 the sign-in failed (the provider's answer and what to do are printed), 2
// a usage error or no configuration. Never prints a token, code or secret.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class OAuthCommand {
public:
    // Whether `args` (after the program name) name the oauth command.
    static bool matches(const std::vector<std::string>& args);
    // `in` is where a pasted address comes from (the terminal).
    static int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err);
};
