// SignInSettings: how one mailbox signs in at its POP3 server, a part of the mailbox's settings
// beside VLQRIN.CFG (MailboxSettings.h, whose table describes each field).
//
// A mailbox whose settings say nothing signs in with its password. Empty texts mean "the provider
// kind's default"; the token engine fills in the endpoints and scopes of each kind. A plain value,
// not synchronised.
#pragma once

#include <string>

#include "engine/config/SignInMethod.h"

struct SignInSettings {
    SignInMethod method = SignInMethod::Password;
    std::string clientId;      // the application the office registered at the provider
    std::string clientSecret;  // optional, but for app-only; never shown or logged
    std::string tenant;        // Microsoft only: common, organizations, consumers, an id or domain
    std::string authorizeUrl;  // overrides of the provider kind's endpoints (all given for custom)
    std::string tokenUrl;
    std::string deviceUrl;
    std::string scope;  // an override of the kind's scope (required for custom)

    friend bool operator==(const SignInSettings&, const SignInSettings&) = default;
};
