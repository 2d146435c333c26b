// OAuthMailboxLogin: the login of the gateway's download sessions for mailboxes with an OAuth2
// sign-in. Before each session it reads the mailbox's sign-in settings (the work folder's sign-in
// file); a mailbox that uses its password logs in with it, one that uses OAuth2 gets its access
// token from the token store, renewed at the provider when it runs short. Settings that cannot be
// read or used, and a provider that cannot be reached, leave the mailbox's mail where it is, with
// the reason; a sign-in refused for good is "needs sign-in", told once. Used on the POP3 worker
// thread, one session at a time.
#pragma once

#include "engine/files/WorkFolder.h"
#include "engine/flow/MailboxLogin.h"
#include "engine/oauth/HttpClient.h"

class OAuthMailboxLogin final : public MailboxLogin {
public:
    explicit OAuthMailboxLogin(WorkFolder folder, HttpClient http = HttpClient());

    Answer prepare(const MailboxEntry& mailbox) override;
    // The next session asks the provider for a new token rather than send the refused one again.
    void tokenRefused(const MailboxEntry& mailbox, const std::string& serverReason) override;

private:
    WorkFolder folder_;
    HttpClient http_;
};
