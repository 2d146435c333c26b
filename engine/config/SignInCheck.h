// SignInCheck: the rules a mailbox's sign-in settings must follow before the token engine can
// use them, shared by the TOML reader (velquorin-config check and import) and the mailbox
// editor.
//
// An OAuth2 method needs a client id; a custom one its token URL, its scope and an authorize or
// a device code URL; a Microsoft app-only one its client secret and the office's own tenant. A
// tenant belongs to Microsoft methods only and is common, organizations, consumers, a GUID or a
// domain name. URLs are https, but for http on 127.0.0.1 or localhost (a local stand-in). Texts
// keep their field's limit, are UTF-8 and hold no control characters; names and URLs no spaces.
// The password method takes no other field. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "engine/config/SignInField.h"
#include "engine/config/SignInSettings.h"

struct SignInFault {
    enum class Kind {
        Missing,  // the field is empty but needed
        Invalid,  // the field holds what cannot be used
    };
    SignInField field;
    Kind kind;
    // Why, without the field's name: the reader and the editor each name the field their way.
    std::string reason;
};

// Every fault of `settings`, in table order of their fields; empty when they can be used.
std::vector<SignInFault> checkSignIn(const SignInSettings& settings);
