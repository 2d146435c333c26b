/*
 * Decides which mailboxes a person must sign in again. reason() looks at one mailbox's token file,
 * and list() runs it over each enabled mailbox of the saved configuration, in list order. A token
 * store that cannot be read is not dropped: its status text becomes the reason.
 */
#include "ui/main/NeedsSignIn.h"

#include "engine/config/Settings.h"
#include "engine/oauth/TokenStore.h"

namespace NeedsSignIn {

std::optional<std::string> reason(const WorkFolder& folder, std::string_view server,
                                  std::string_view mailbox, SignInMethod method) {
    // Password methods never need sign-in, so their token file is not read at all.
    if (!usesOAuth2(method)) return std::nullopt;
    StoredTokens tokens;
    bool found = false;
    // A failed load returns the status text as the reason, so an unreadable token file still puts
    // the mailbox on the list.
    if (OAuthStatus loaded = TokenStore(folder).load(server, mailbox, tokens, found); !loaded)
        return loaded.toString();
    if (found && tokens.needsSignIn) return tokens.needsSignInReason;
    // An app-only mailbox signs itself in at its first session.
    if (!found && method != SignInMethod::MicrosoftAppOnly) return "not signed in yet";
    return std::nullopt;
}

std::vector<MailboxNeedingSignIn> list(const WorkFolder& folder) {
    std::vector<MailboxNeedingSignIn> found;
    Settings settings;
    // An unreadable configuration gives an empty list, the same as when no mailbox needs sign-in.
    if (!settings.load(folder).ok()) return found;
    for (const MailboxEntry& entry : settings.record().mailboxes) {
        if (!entry.isActive()) continue;
        const SignInMethod method = settings.mailboxes.find(entry).signIn.method;
        if (std::optional<std::string> why =
                reason(folder, entry.server.view(), entry.mailbox.view(), method))
            found.push_back({std::string(entry.server.view()), std::string(entry.mailbox.view()),
                             std::move(*why)});
    }
    return found;
}

}  // namespace NeedsSignIn
