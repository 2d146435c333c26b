// CMailboxSignIn: runs the OAuth2 sign-in behind the mailbox editor's "Sign in..." button, for the
// desktop program's configuration dialog.
//
// A person's method signs in with an authorization code: the loopback listener opens, the address
// goes to the browser through a replaceable opener (the system browser unless a test plays it),
// and a worker thread waits for the browser's answer, up to kBrowserWait, while the button reads
// "Cancel". A Microsoft user's mailbox may sign in with a device code instead: the editor shows
// the code and the address to enter it at while a worker polls. An app-only mailbox signs in with
// the office's app credentials, without a browser. The tokens go to the token store of the work
// folder the dialog edits; the editor then shows "Signed in as NAME, renewed automatically" or what
// went wrong and what to do, never a token. The settings used are the ones the editor shows, saved
// or not.
//
// It also marks the rows of the mailbox list whose mailbox needs sign-in (tooltip and colour).
// One sign-in at a time. User-interface thread only; the worker reaches the widgets only through
// queued calls bound to this object. Destroying it cancels a sign-in that waits for the browser
// and waits for its worker.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/config/SignInSettings.h"
#include "engine/files/WorkFolder.h"
#include "engine/oauth/OAuthStatus.h"
#include "engine/oauth/SignIn.h"
#include "engine/oauth/TokenClient.h"

class BrowserSignIn;
class CSignInBox;
class CTabMailboxEdit;
class CTabPop3Mailboxes;

class CMailboxSignIn : public QObject {
    Q_OBJECT
public:
    // Shows the authorization address to the person; called on the user-interface thread once
    // the loopback listens. False when no browser could be started: the editor then shows the
    // address to open by hand.
    using BrowserOpener = std::function<bool(const QString& url)>;
    static bool openSystemBrowser(const QString& url);

    static constexpr std::chrono::minutes kBrowserWait{5};
    static constexpr const char* kSignedInText = "Signed in as %1, renewed automatically";

    CMailboxSignIn(WorkFolder folder, BrowserOpener opener, QObject* parent = nullptr);
    ~CMailboxSignIn() override;

    // Makes "Sign in..." available in every editor the page opens, and marks the page's rows
    // that need sign-in (again after each editor closes).
    void serve(CTabPop3Mailboxes* page);
    // Makes "Sign in..." available in `editor`; a sign-in still running when it closes is
    // cancelled.
    void serve(CTabMailboxEdit* editor);
    // Gives up a sign-in that waits for the browser or the device code; its editor then says so.
    void cancel();

    void markRows(CTabPop3Mailboxes* page) const;
    bool running() const { return worker_.joinable(); }

signals:
    // A sign-in ended, whatever its outcome.
    void finished();

private:
    void signIn(CTabMailboxEdit* editor, const std::string& server, const std::string& mailbox,
                const SignInSettings& settings);
    void signInWithCode(CTabMailboxEdit* editor, const std::string& server,
                        const std::string& mailbox, const SignInSettings& settings);
    // The mailbox's token client, or nothing (the box told why) when the settings make none or a
    // sign-in runs.
    std::optional<TokenClient> tokenClient(CSignInBox* box, const SignInSettings& settings) const;
    // Hands a worker's outcome to `box` on this object's thread, and ends the sign-in.
    std::function<void(const OAuthStatus&, const SignedIn&)> reporter(CSignInBox* box);

    WorkFolder folder_;
    BrowserOpener opener_;
    std::shared_ptr<BrowserSignIn> browser_;
    std::shared_ptr<std::atomic<bool>> deviceCancelled_;
    std::thread worker_;
};
