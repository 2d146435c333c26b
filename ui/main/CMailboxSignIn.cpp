/*
 * Runs OAuth sign-ins for the mailbox editor on a worker thread and marks the listed mailboxes
 * that still need one. serve(page) hooks each editor the page opens and re-marks the rows after
 * that editor closes. serve(editor) enables the sign-in button and routes requests to signIn
 * (browser or app-only) or to signInWithCode (device code). The worker's outcome comes back
 * through reporter to the user-interface thread, which joins the thread and clears browser_ and
 * deviceCancelled_. cancel stops whichever wait is running, and the destructor cancels and then
 * joins.
 */
#include "ui/main/CMailboxSignIn.h"

#include <QBrush>
#include <QDesktopServices>
#include <QPointer>
#include <QTreeWidget>
#include <QUrl>

#include "engine/oauth/BrowserSignIn.h"
#include "engine/oauth/DeviceSignIn.h"
#include "engine/oauth/MailboxClient.h"
#include "engine/oauth/SignIn.h"
#include "ui/config/CSignInBox.h"
#include "ui/config/CTabMailboxEdit.h"
#include "ui/config/CTabPop3Mailboxes.h"
#include "ui/main/NeedsSignIn.h"

namespace {

QString resultText(const OAuthStatus& status, const SignedIn& signedIn) {
    // A failed status shows its own text; on success kSignedInText gets the account name.
    if (!status) return QString::fromStdString(status.toString());
    return QString(CMailboxSignIn::kSignedInText).arg(QString::fromStdString(signedIn.accountName));
}

}  // namespace

bool CMailboxSignIn::openSystemBrowser(const QString& url) {
    // Already percent-encoded: taken as it stands.
    return QDesktopServices::openUrl(QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode));
}

CMailboxSignIn::CMailboxSignIn(WorkFolder folder, BrowserOpener opener, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), opener_(std::move(opener)) {}

CMailboxSignIn::~CMailboxSignIn() {
    // Cancels first so that a waiting worker stops, then joins. A std::thread destroyed while
    // still joinable would end the program.
    cancel();
    if (worker_.joinable()) worker_.join();
}

void CMailboxSignIn::serve(CTabPop3Mailboxes* page) {
    connect(page, &CTabPop3Mailboxes::editorOpened, this, [this, page](CTabMailboxEdit* editor) {
        serve(editor);
        // After the page has taken the editor's row.
        connect(editor, &QDialog::finished, this, [this, page = QPointer(page)] {
            QMetaObject::invokeMethod(
                this,
                [this, page] {
                    if (page) markRows(page);
                },
                Qt::QueuedConnection);
        });
    });
    markRows(page);
}

void CMailboxSignIn::serve(CTabMailboxEdit* editor) {
    editor->signInBox()->setSignInAvailable(true);
    connect(editor, &CTabMailboxEdit::signInRequested, this,
            [this, editor](const std::string& server, const std::string& mailbox,
                           const SignInSettings& settings) {
                signIn(editor, server, mailbox, settings);
            });
    connect(editor, &CTabMailboxEdit::deviceSignInRequested, this,
            [this, editor](const std::string& server, const std::string& mailbox,
                           const SignInSettings& settings) {
                signInWithCode(editor, server, mailbox, settings);
            });
    connect(editor->signInBox(), &CSignInBox::signInCancelled, this, &CMailboxSignIn::cancel);
    // Closing the editor, by OK or by Cancel, stops any sign-in it started.
    connect(editor, &QDialog::finished, this, &CMailboxSignIn::cancel);
}

void CMailboxSignIn::cancel() {
    if (browser_) browser_->cancel();
    if (deviceCancelled_) *deviceCancelled_ = true;
}

std::function<void(const OAuthStatus&, const SignedIn&)> CMailboxSignIn::reporter(CSignInBox* box) {
    // The worker's outcome reaches the editor (if it is still open) on this thread.
    return [this, box = QPointer(box)](const OAuthStatus& status, const SignedIn& signedIn) {
        QMetaObject::invokeMethod(
            this,
            [this, box, status, signedIn] {
                // Runs on the user-interface thread after the worker has called report as its last
                // step, so the join returns promptly. Clearing browser_ and deviceCancelled_
                // leaves nothing for cancel to stop.
                if (worker_.joinable()) worker_.join();
                browser_.reset();
                deviceCancelled_.reset();
                // The box may have been deleted with its editor; in that case the outcome only
                // emits finished.
                if (box) {
                    box->setSignInRunning(false);
                    box->showSignInResult(resultText(status, signedIn));
                }
                emit finished();
            },
            Qt::QueuedConnection);
    };
}

std::optional<TokenClient> CMailboxSignIn::tokenClient(CSignInBox* box,
                                                       const SignInSettings& settings) const {
    // A second sign-in is refused while one is running, since worker_ holds just one thread.
    if (running()) {
        box->showSignInResult("Another sign-in is still running: try again in a moment.");
        return std::nullopt;
    }
    TokenClient client(OAuthProvider{});
    if (OAuthStatus made = mailboxTokenClient(settings, HttpClient(), client); !made) {
        box->showSignInResult(resultText(made, {}));
        return std::nullopt;
    }
    return client;
}

void CMailboxSignIn::signIn(CTabMailboxEdit* editor, const std::string& server,
                            const std::string& mailbox, const SignInSettings& settings) {
    CSignInBox* box = editor->signInBox();
    std::optional<TokenClient> client = tokenClient(box, settings);
    if (!client) return;
    TokenStore store(folder_);
    auto report = reporter(box);

    // The app-only method needs no browser and no user: the worker signs in with the application's
    // credentials.
    if (settings.method == SignInMethod::MicrosoftAppOnly) {
        box->setSignInRunning(true);
        box->showSignInResult("Signing in with the application's credentials...");
        worker_ = std::thread([client = *client, store, server, mailbox, report] {
            SignedIn signedIn;
            const OAuthStatus status = signInAppOnly(client, store, server, mailbox, signedIn);
            report(status, signedIn);
        });
        return;
    }

    auto browser = std::make_shared<BrowserSignIn>(*client, store, server, mailbox);
    // If start fails, the failure is shown at once, no worker is started and browser_ stays unset.
    if (OAuthStatus started = browser->start(); !started) {
        box->showSignInResult(resultText(started, {}));
        return;
    }
    browser_ = browser;
    // The wait runs before the browser opens, so that an answer can never find no one there.
    worker_ = std::thread([browser, report] {
        SignedIn signedIn;
        const OAuthStatus status = browser->waitForBrowser(kBrowserWait, signedIn);
        report(status, signedIn);
    });
    box->setSignInRunning(true);
    box->showSignInResult("Finish the sign-in in the browser that opened (or click Cancel).");
    const QString url = QString::fromStdString(browser->authorizationUrl());
    // When no browser opens, the worker keeps waiting and the URL is shown for the user to open by
    // hand.
    if (!opener_(url))
        box->showSignInResult("No browser could be started: open " + url +
                              " in a browser on this computer and sign in there (or click "
                              "Cancel).");
}

void CMailboxSignIn::signInWithCode(CTabMailboxEdit* editor, const std::string& server,
                                    const std::string& mailbox, const SignInSettings& settings) {
    CSignInBox* box = editor->signInBox();
    std::optional<TokenClient> client = tokenClient(box, settings);
    if (!client) return;
    auto device = std::make_shared<DeviceSignIn>(*client, TokenStore(folder_), server, mailbox);
    // Shared with the worker through deviceCancelled_, so cancel can end the wait from this
    // thread.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    deviceCancelled_ = cancelled;
    box->setSignInRunning(true);
    box->showSignInResult("Asking the provider for a code...");
    // The reporter is built here on the user-interface thread and captured, because the worker
    // reaches the box only through queued calls.
    worker_ = std::thread([this, box = QPointer(box), device, cancelled, report = reporter(box)] {
        if (OAuthStatus started = device->start(); !started) {
            report(started, {});
            return;
        }
        // The instructions are copied into the lambda before the queued call, so the box shows
        // them on its own thread.
        QMetaObject::invokeMethod(
            this,
            [box, text = QString::fromStdString(device->instructions())] {
                if (box) box->showSignInResult(text + " (or click Cancel).");
            },
            Qt::QueuedConnection);
        // Polls at the provider's pace, looking for Cancel every tenth of a second.
        auto waiter = [cancelled](std::int64_t seconds) {
            // Sleeps in 100 ms steps and checks the flag at each one. A 5-second interval is 50
            // ticks, so Cancel takes effect within a tenth of a second and the waiter then returns
            // false.
            for (std::int64_t tick = 0; tick < seconds * 10 && !*cancelled; ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return !*cancelled;
        };
        SignedIn signedIn;
        const OAuthStatus status = device->wait(signedIn, waiter);
        report(status, signedIn);
    });
}

void CMailboxSignIn::markRows(CTabPop3Mailboxes* page) const {
    QTreeWidget* view = page->list();
    // Each row is split back into its mailbox and its settings from the same columns that cellsOf
    // writes.
    for (int row = 0; row < view->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = view->topLevelItem(row);
        QStringList cells;
        for (int column = 0; column < view->columnCount(); ++column) cells << item->text(column);
        const ConfigDialogRows::MailboxRow mailbox = CTabPop3Mailboxes::mailboxOf(cells);
        const SignInMethod method = CTabPop3Mailboxes::settingsOf(cells).signIn.method;
        const std::optional<std::string> why = NeedsSignIn::reason(
            folder_, mailbox[MailboxField::Server], mailbox[MailboxField::Mailbox], method);
        const QString tip = why ? "Needs sign-in: " + QString::fromStdString(*why) : QString();
        for (int column = 0; column < view->columnCount(); ++column) {
            item->setToolTip(column, tip);
            // Rows that need a sign-in get a red foreground and a reason tooltip in every column.
            // The others have both cleared, so a mailbox that no longer needs a sign-in loses its
            // mark.
            item->setData(column, Qt::ForegroundRole, why ? QVariant(QBrush(Qt::red)) : QVariant());
        }
    }
}
