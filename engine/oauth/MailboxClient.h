// The token client of one mailbox, from its sign-in settings: the provider kind of its method, the
// office's client and any endpoint it overrides. Shared by the download sessions, the
// configuration tool's `oauth` commands and the desktop's "Sign in..." button.
#pragma once

#include "engine/config/SignInSettings.h"
#include "engine/oauth/HttpClient.h"
#include "engine/oauth/OAuthProvider.h"
#include "engine/oauth/OAuthStatus.h"
#include "engine/oauth/TokenClient.h"

// The client settings for a method that uses OAuth2 (the password method gives Microsoft's kind,
// and must not be asked for).
OAuthClientSettings clientSettingsOf(const SignInSettings& settings);

// The token client of the mailbox; Invalid, saying what is missing, when the settings cannot
// make one.
OAuthStatus mailboxTokenClient(const SignInSettings& settings, const HttpClient& http,
                               TokenClient& client);
