// NeedsSignIn: which mailboxes a person must sign in again before the gateway can read them, for
// the main window's marker and the rows of the mailbox list.
//
// A mailbox needs sign-in when it uses an OAuth2 method and its token file carries the "needs
// sign-in" mark, when a person's method has no token file yet, or when the file cannot be read
// (the reason then names it). Reads the work folder's files; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config/SignInSettings.h"
#include "engine/files/WorkFolder.h"

struct MailboxNeedingSignIn {
    std::string server;
    std::string mailbox;
    std::string reason;  // what happened and what to do; never a token
};

namespace NeedsSignIn {

// Why the mailbox needs sign-in; nothing when it is signed in or uses its password.
std::optional<std::string> reason(const WorkFolder& folder, std::string_view server,
                                  std::string_view mailbox, SignInMethod method);

// Every enabled mailbox of the saved configuration that needs sign-in, in list order; nothing
// when the configuration cannot be read.
std::vector<MailboxNeedingSignIn> list(const WorkFolder& folder);

}  // namespace NeedsSignIn
