// The mailbox editor's "Sign in..." against the identity-provider stand-in, the test playing the
// browser through the replaced opener; and the marks of mailboxes that need sign-in.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>
#include <memory>

#include "engine/config/ConfigFile.h"
#include "engine/oauth/TokenStore.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/TempWorkFolder.h"
#include "testing/peers/OAuthProviderStandin.h"
#include "testing/peers/PeerFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/CMessageBox.h"
#include "ui/config/CConfigure.h"
#include "ui/config/CTabMailboxEdit.h"
#include "ui/config/CTabPop3Mailboxes.h"
#include "ui/config/MailboxEditControlIds.h"
#include "ui/main/CMailboxSignIn.h"
#include "ui/main/CVelquorinDlg.h"
#include "ui/main/MainWindowControlIds.h"

namespace {

constexpr const char* kServer = "pop.example.org";
constexpr const char* kClientSecret = "desk-secret-51c2";

// One provider process is started on first call and shared by every test through this
// function-local static. folder is declared before standin, so it is built first and destroyed
// last. If Start fails, the folder is kept, and each SetUp reports Error when it checks Port.
OAuthProviderStandin& standin() {
    struct Running {
        PeerFolder folder;
        OAuthProviderStandin standin;
        Running() {
            if (!standin.Start(folder.Path())) folder.Keep();
        }
    };
    static Running running;
    return running.standin;
}

class MailboxSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        ASSERT_NE(standin().Port(), 0) << standin().Error();
        // Short enough for the editor's box.
        mailbox_ = "desk-" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name())
                       .substr(0, 16) +
                   "@example.org";
        ASSERT_TRUE(standin().SetUser(mailbox_));
    }

    // Every endpoint points at the shared provider's BaseUrl. Only MicrosoftAppOnly gets
    // kClientSecret, and only methods that isMicrosoft accepts get a device-code endpoint. The
    // custom method gets neither.
    SignInSettings settings(SignInMethod method) const {
        SignInSettings s;
        s.method = method;
        s.clientId = "desk-client";
        s.tenant = "contoso.example";
        if (method == SignInMethod::MicrosoftAppOnly) s.clientSecret = kClientSecret;
        s.authorizeUrl = standin().BaseUrl() + "/authorize";
        s.tokenUrl = standin().BaseUrl() + "/token";
        if (isMicrosoft(method)) s.deviceUrl = standin().BaseUrl() + "/devicecode";
        return s;
    }

    // An editor for the test's mailbox showing `signIn` (not saved anywhere), served by `runner`.
    std::unique_ptr<CTabMailboxEdit> editor(const SignInSettings& signIn) {
        // The row carries kServer and mailbox_, the same key that TokenStore::load uses later.
        // serve hooks the editor to runner_, whose browser and work folder it then uses.
        ConfigDialogRows::MailboxRow row = ConfigDialogRows::MailboxRow::newRow();
        row[MailboxField::Server] = kServer;
        row[MailboxField::Mailbox] = mailbox_;
        MailboxSettings shown;
        shown.signIn = signIn;
        auto edit = std::make_unique<CTabMailboxEdit>(row, shown);
        runner_.serve(edit.get());
        edit->show();
        return edit;
    }

    // The browser: follows the address to the stand-in and its redirect to the loopback.
    CMailboxSignIn::BrowserOpener browser() {
        // Each call counts one opening. It lets the provider answer the authorize address, then
        // requests the redirect it returns, which reaches the loopback address the sign-in waits
        // on. An empty redirect is not visited. Returning true tells the runner a browser opened;
        // the no-browser test passes an opener that returns false instead.
        return [this](const QString& url) {
            ++opened_;
            const std::string redirect = standin().Authorize(url.toStdString());
            if (!redirect.empty()) OAuthProviderStandin::Visit(redirect);
            return true;
        };
    }

    // Both helpers find controls by their MailboxEditIds, so they work on any editor.
    static QAbstractButton* button(const CTabMailboxEdit& edit) {
        return control<QAbstractButton>(&edit, MailboxEditIds::kSignInButton);
    }
    static QString result(const CTabMailboxEdit& edit) {
        return control<QLabel>(&edit, MailboxEditIds::kSignInStatus)->text();
    }
    // Waits until the sign-in ended and the button is back.
    bool ended(const CTabMailboxEdit& edit) {
        // Both conditions are needed: the button reads Cancel while a sign-in runs, and the
        // running state and the text may change at different moments.
        return waitFor([&] { return !runner_.running() && button(edit)->text() != "Cancel"; },
                       20000);
    }

    // No widget text holds anything secret the stand-in issued or was sent.
    static void expectNoSecretIn(const QWidget& window) {
        // Gathers label and button text, plus line-edit text and tooltips, from every child of the
        // window.
        QStringList texts;
        for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
        for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) texts << b->text();
        for (const QLineEdit* box : window.findChildren<QLineEdit*>())
            texts << box->text() << box->toolTip();
        // Secrets lists what the provider issued or received across all tests so far, so tokens
        // from earlier tests are also checked.
        for (const std::string& secret : standin().Secrets()) {
            if (secret == kClientSecret) continue;  // the settings' own box holds it, masked
            for (const QString& text : texts)
                EXPECT_FALSE(text.contains(QString::fromStdString(secret))) << text.toStdString();
        }
    }

    // work_ and opened_ are declared before runner_, so the folder and the counter that browser's
    // lambda uses exist before runner_ is built.
    TempWorkFolder work_;
    std::string mailbox_;
    int opened_ = 0;
    CMailboxSignIn runner_{work_.folder(), browser()};
};

TEST_F(MailboxSignIn, BrowserAndAppOnlySignInsShowWhoSignedInAndKeepTheTokens) {
    for (SignInMethod method : {SignInMethod::OAuth2Microsoft, SignInMethod::OAuth2Google,
                                SignInMethod::MicrosoftAppOnly}) {
        SCOPED_TRACE(static_cast<int>(method));
        // opened_ keeps counting across loop passes, so each pass compares against its own
        // starting value.
        const int opened = opened_;
        auto edit = editor(settings(method));
        ASSERT_TRUE(button(*edit)->isEnabled());
        button(*edit)->click();
        ASSERT_TRUE(ended(*edit)) << result(*edit).toStdString();

        const bool appOnly = method == SignInMethod::MicrosoftAppOnly;
        // App-only sign-in needs no browser, so that method adds no opening. The two browser
        // methods add exactly one each.
        EXPECT_EQ(opened_, opened + (appOnly ? 0 : 1));
        StoredTokens stored;
        bool found = false;
        // load's return says whether reading worked, and found says whether an entry for the key
        // exists, so both are asserted.
        ASSERT_TRUE(TokenStore(work_.folder()).load(kServer, mailbox_, stored, found));
        ASSERT_TRUE(found) << result(*edit).toStdString();
        EXPECT_FALSE(stored.accessToken.empty());
        EXPECT_EQ(
            result(*edit),
            QString(CMailboxSignIn::kSignedInText).arg(QString::fromStdString(stored.accountName)));
        // Only the browser methods sign in as the account set by SetUser. For app-only, the shown
        // name is checked only against what was stored.
        if (!appOnly) {
            EXPECT_EQ(stored.accountName, mailbox_);
        }
        expectNoSecretIn(*edit);
    }
}

TEST_F(MailboxSignIn, AMicrosoftMailboxSignsInWithTheCodeTheEditorShows) {
    // The code button is hidden for Google and used for Microsoft, whose settings carry a device
    // URL.
    auto google = editor(settings(SignInMethod::OAuth2Google));
    EXPECT_TRUE(
        control<QAbstractButton>(google.get(), MailboxEditIds::kSignInWithCode)->isHidden());

    auto edit = editor(settings(SignInMethod::OAuth2Microsoft));
    control<QAbstractButton>(edit.get(), MailboxEditIds::kSignInWithCode)->click();
    // The status text must read "open URL and enter the code CODE (". Capture 1 is the address and
    // capture 2 is the code the test approves.
    const QRegularExpression shown("open (\\S+) and enter the code (\\S+) \\(");
    QRegularExpressionMatch match;
    // The assignment inside the lambda keeps the last match, so the captures are there once
    // waitFor returns.
    ASSERT_TRUE(waitFor([&] { return (match = shown.match(result(*edit))).hasMatch(); }))
        << result(*edit).toStdString();
    EXPECT_EQ(match.captured(1).toStdString(), standin().BaseUrl() + "/device");
    ASSERT_TRUE(standin().ApproveDevice(match.captured(2).toStdString()));
    ASSERT_TRUE(ended(*edit));
    EXPECT_EQ(result(*edit),
              QString(CMailboxSignIn::kSignedInText).arg(QString::fromStdString(mailbox_)));
    // The device-code path finishes without the opener ever being called.
    EXPECT_EQ(opened_, 0);
    expectNoSecretIn(*edit);
}

TEST_F(MailboxSignIn, AFaultShowsWhatHappenedAndWhatToDo) {
    // The provider refuses the app: the exchange after the browser fails.
    ASSERT_TRUE(standin().FailNextWithStatus(401, "invalid_client",
                                             "AADSTS700025: Client is public so no client_secret"));
    auto edit = editor(settings(SignInMethod::OAuth2Microsoft));
    // The failure set up for the next request makes the token exchange fail after the browser
    // step. The status is expected to turn the provider's error into advice.
    button(*edit)->click();
    ASSERT_TRUE(ended(*edit));
    EXPECT_TRUE(result(*edit).contains("remove the client secret")) << result(*edit).toStdString();

    // Settings that make no client: told at once, the browser never opens.
    SignInSettings custom = settings(SignInMethod::OAuth2Custom);
    // With no scope the check fails before anything starts. The status is read straight after the
    // click with no wait, the opener count is unchanged, and the runner is not running.
    custom.scope.clear();
    const int opened = opened_;
    auto second = editor(custom);
    button(*second)->click();
    EXPECT_TRUE(result(*second).contains("scope", Qt::CaseInsensitive))
        << result(*second).toStdString();
    EXPECT_EQ(opened_, opened);
    EXPECT_FALSE(runner_.running());
    // Only the first editor is checked for secrets, since it is the one that reached the provider.
    expectNoSecretIn(*edit);
}

TEST_F(MailboxSignIn, WithoutABrowserTheAddressIsShownAndCancelEndsTheWait) {
    // No browser: the address is shown instead.
    CMailboxSignIn waiting(work_.folder(), [](const QString&) { return false; });
    ConfigDialogRows::MailboxRow row = ConfigDialogRows::MailboxRow::newRow();
    row[MailboxField::Server] = kServer;
    row[MailboxField::Mailbox] = mailbox_;
    MailboxSettings shown;
    shown.signIn = settings(SignInMethod::OAuth2Microsoft);
    CTabMailboxEdit edit(row, shown);
    waiting.serve(&edit);
    button(edit)->click();
    // The runner is already running right after the click, with no wait, and the same button now
    // reads Cancel.
    ASSERT_TRUE(waiting.running());
    EXPECT_EQ(button(edit)->text(), "Cancel");
    EXPECT_TRUE(result(edit).contains(QString::fromStdString(standin().BaseUrl() + "/authorize?")))
        << result(edit).toStdString();
    // A second click on the same button cancels. Cancelling ends the run asynchronously, so the
    // test waits for it.
    button(edit)->click();
    ASSERT_TRUE(waitFor([&] { return !waiting.running(); }));
    EXPECT_EQ(result(edit), "The sign-in was cancelled");
    EXPECT_TRUE(button(edit)->isEnabled());
}

TEST_F(MailboxSignIn, MailboxesThatNeedSignInAreMarked) {
    ConfigRecord record = ConfigRecord::defaults();
    auto add = [&](std::size_t slot, const std::string& mailbox) {
        MailboxEntry& entry = record.mailboxes[slot];
        entry.enabled = 1;
        entry.server.assign(kServer);
        entry.mailbox.assign(mailbox);
        entry.recipient.assign("POSTMASTER");
    };
    add(0, "refused@example.org");
    add(1, "fine@example.org");
    add(2, "password@example.org");
    MailboxSettings microsoft;
    microsoft.signIn = settings(SignInMethod::OAuth2Microsoft);
    MailboxSettingsList mailboxes;
    mailboxes.set({kServer, "refused@example.org"}, microsoft);
    mailboxes.set({kServer, "fine@example.org"}, microsoft);
    ASSERT_TRUE(saveSettings(work_.folder(), record, mailboxes));
    const TokenStore store(work_.folder());
    // Only refused is marked as needing sign-in, with a reason that the marker's tooltip must
    // repeat. fine has just a refresh token and gets no mark.
    StoredTokens refused;
    refused.needsSignIn = true;
    refused.needsSignInReason = "The identity provider refused the refresh token (invalid_grant)";
    ASSERT_TRUE(store.save(kServer, "refused@example.org", refused));
    StoredTokens fine;
    fine.refreshToken = "r";
    ASSERT_TRUE(store.save(kServer, "fine@example.org", fine));

    CVelquorinDlg::Options options;
    options.workFolder = work_.path();
    options.trayAvailable = false;
    RecordingRunControl::Calls calls;
    // The window builds its run control through this factory, which returns a RecordingRunControl
    // that writes into calls.
    options.runControl = [&](GatewayHost&, const WorkFolder&, ActivityLog&, const Clock&) {
        return std::make_unique<RecordingRunControl>(calls);
    };
    CVelquorinDlg window(std::move(options));
    auto* marker = control<QLabel>(&window, MainWindowIds::kNeedsSignIn);
    EXPECT_EQ(marker->text(), "Needs sign-in: refused@example.org");
    EXPECT_TRUE(marker->toolTip().contains(refused.needsSignInReason.c_str()));

    CConfigure dialog(work_.folder(), {});
    CMailboxSignIn runner(work_.folder(), [](const QString&) { return true; });
    runner.serve(dialog.mailboxPage());
    QTreeWidget* list = dialog.mailboxPage()->list();
    // Rows appear in slot order, so only row 0, the refused mailbox, carries the invalid_grant
    // reason in its tooltip.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_TRUE(list->topLevelItem(0)->toolTip(0).contains("invalid_grant"));
    EXPECT_TRUE(list->topLevelItem(1)->toolTip(0).isEmpty());
    EXPECT_TRUE(list->topLevelItem(2)->toolTip(0).isEmpty());

    // Signing in again clears the mark once the configuration dialog closes.
    ASSERT_TRUE(store.save(kServer, "refused@example.org", fine));
    auto* configure = control<QAbstractButton>(&window, MainWindowIds::kConfigure);
    configure->click();
    CConfigure* opened = window.findChild<CConfigure*>();
    ASSERT_NE(opened, nullptr);
    CMessageBox::Answerer answers;
    // The answerer answers yes to the confirmation that exitWithoutSaving asks, so the dialog
    // closes.
    answers.answer(true);  // lose no changes: there are none
    opened->exitWithoutSaving();
    ASSERT_TRUE(waitFor([&] { return marker->text().isEmpty(); }));
}

}  // namespace
