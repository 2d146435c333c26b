// What the tests against the identity-provider stand-in share: the stand-in itself, started on
// first use and stopped when the program ends; and a fixture with a fresh work folder, a mailbox
// of the test's own (so revoking its refresh tokens touches no other test), client settings
// pointing at the stand-in, and a check at the end that no text the test noted holds any code,
// token, verifier or secret the stand-in saw. Test thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/oauth/BrowserSignIn.h"
#include "engine/oauth/OAuthProvider.h"
#include "engine/oauth/TokenClient.h"
#include "engine/oauth/TokenStore.h"
#include "testing/folders/TempWorkFolder.h"
#include "testing/peers/OAuthProviderStandin.h"

OAuthProviderStandin& Standin();

class StandinTest : public testing::Test {
protected:
    static constexpr const char* kServer = "pop.example.org";
    static constexpr const char* kClientSecret = "client-secret-7f3a";

    void SetUp() override;
    void TearDown() override;

    // Settings of `kind` with every endpoint at the stand-in.
    OAuthClientSettings Settings(OAuthKind kind) const;
    TokenClient Client(OAuthKind kind) const;
    // Keeps `status`'s texts for the secret check, and gives it back.
    const OAuthStatus& Note(const OAuthStatus& status);
    // A whole browser sign-in: the loopback, the test as the browser, the tokens kept.
    OAuthStatus SignInThroughBrowser(const TokenClient& client, SignedIn& signedIn);
    StoredTokens Stored();

    TempWorkFolder work;
    TokenStore store{work.folder()};
    std::string mailbox;  // "<test name>@example.org"
    std::vector<std::string> texts;
};
