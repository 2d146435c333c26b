// Saves PNG pictures of the main window (running, with activity rows), of each configuration
// page, of both editors and of the About box into the folder given as the argument, using a
// sample work folder, in which one Microsoft mailbox needs sign-in. scripts/screenshots.sh runs it
// under Xvfb. Not part of the program.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include "engine/config/ConfigDialogRows.h"
#include "engine/config/ConfigFile.h"
#include "engine/config/SignInFile.h"
#include "engine/oauth/TokenStore.h"
#include "ui/config/CConfigure.h"
#include "ui/config/CTabDistributionList.h"
#include "ui/config/CTabPop3Mailboxes.h"
#include "ui/config/ConfigureControlIds.h"
#include "ui/main/AppIcon.h"
#include "ui/main/CMailboxSignIn.h"
#include "ui/main/CVelquorinDlg.h"

namespace {

// A stand-in run control that shows a running gateway.
class ShowcaseRun : public RunControlLink {
public:
    ShowcaseRun(GatewayHost& window, std::vector<std::string> entries)
        : window_(window), entries_(std::move(entries)) {}
    void startStop() override {
        window_.setStartStopText("&Stop");
        window_.runStarted();
        window_.setButtonEnabled(GatewayHost::Button::Configure, false);
        window_.setButtonEnabled(GatewayHost::Button::DownloadNow, true);
        window_.setStatusText(GatewayHost::StatusLine::Pop3, "Next download at 14:05:00");
        window_.setStatusText(GatewayHost::StatusLine::Smtp, "Waiting for messages");
        window_.setTooltip("VelquorinMail - Running");
    }
    void downloadNow() override {}
    void timerFired(GatewayHost::Timer) override {}
    void messagePosted(GatewayHost::Message, std::uintptr_t, std::intptr_t) override {}
    std::vector<std::string> dialupEntries() override { return entries_; }

private:
    GatewayHost& window_;
    std::vector<std::string> entries_;
};

ConfigRecord sampleRecord() {
    ConfigDialogRows rows = ConfigDialogRows::fromRecord(ConfigRecord::defaults());
    rows.connection = ConnectionType::DialUp;
    rows.dialupEntry = "Office ISDN";
    rows.dialupUser = "office";
    rows.dialupPassword = "secret";
    rows.smtpServer = "localhost:2525";
    rows.checkInterval = ConfigTime::fromHms(0, 15, 0);
    using M = MailboxField;
    using D = DistributionField;
    rows.mailboxes = {{{M::Enabled, "Yes"},
                       {M::Server, "pop.example.org"},
                       {M::Mailbox, "sales"},
                       {M::Password, "pw"},
                       {M::Recipient, "SALES@OFFICE.LAN"},
                       {M::AlternateRecipient, "ADMIN@OFFICE.LAN"},
                       {M::DeleteAfterDownload, "Yes"},
                       {M::MaxSize, "2048"},
                       {M::DistributionMode, "Received Header (Use List)"}},
                      {{M::Enabled, "Yes"},
                       {M::Server, "mail.example.net/ssl"},
                       {M::Mailbox, "info"},
                       {M::Password, "pw"},
                       {M::Recipient, "INFO@OFFICE.LAN"},
                       {M::DeleteAfterDownload, "No"},
                       {M::MaxSize, "0"},
                       {M::DistributionMode, "TO/CC/BCC Header"}},
                      {{M::Enabled, "No"},
                       {M::Server, "pop.provider.example"},
                       {M::Mailbox, "old"},
                       {M::Password, "pw"},
                       {M::Recipient, "ADMIN@OFFICE.LAN"},
                       {M::DeleteAfterDownload, "Yes"},
                       {M::MaxSize, "0"},
                       {M::DistributionMode, "Default"}}};
    rows.distribution = {{{D::ReceivedEmail, "SALES@EXAMPLE.ORG"},
                          {D::Recipient, "ANNA@OFFICE.LAN"},
                          {D::AlternateRecipient, "ADMIN@OFFICE.LAN"}},
                         {{D::ReceivedEmail, "JOBS@EXAMPLE.ORG"},
                          {D::FriendlyName, "HUMAN RESOURCES"},
                          {D::Recipient, "PAUL@OFFICE.LAN"}}};
    return rows.toRecord();
}

bool save(QWidget* widget, const QString& path) {
    widget->repaint();
    QApplication::processEvents();
    bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// Opens a modal window with `open`, saves it once it shows, and closes it.
bool saveModal(const std::function<void()>& open, const QString& path) {
    bool ok = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            ok = save(dialog, path);
            dialog->done(QDialog::Rejected);
        }
    });
    poll.start();
    open();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const WorkFolder folder(work.path().toStdString());
    if (!saveConfig(folder, sampleRecord())) return 1;
    SignInSettings microsoft;
    microsoft.method = SignInMethod::OAuth2Microsoft;
    microsoft.clientId = "11111111-2222-3333-4444-555555555555";
    microsoft.tenant = "example.net";
    SignInList signIns;
    signIns.set("mail.example.net/ssl", "info", microsoft);
    StoredTokens refused;
    refused.needsSignIn = true;
    refused.needsSignInReason =
        "The identity provider refused the refresh token (invalid_grant). Sign in again";
    if (!saveSignIns(folder, signIns) ||
        !TokenStore(folder).save("mail.example.net/ssl", "info", refused))
        return 1;
    const std::vector<std::string> entries{"Office ISDN", "Backup Modem"};

    bool ok = AppIcon::pixmap(256).save(out.filePath("velquorin.png"));

    CVelquorinDlg::Options options;
    options.workFolder = folder.root();
    options.trayAvailable = false;
    options.runControl = [entries](GatewayHost& window, const WorkFolder&, ActivityLog&,
                                   const Clock&) {
        return std::make_unique<ShowcaseRun>(window, entries);
    };
    CVelquorinDlg window(std::move(options));
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
    window.showNormal();
    window.resize(760, 560);
    ActivityLog& log = window.activityLog();
    log.WritePop3Log("DUN", "Office ISDN", "", "Started dialup connection");
    log.WritePop3Log("DUN", "Office ISDN", "", "Connected to internet");
    log.WritePop3Log("POP3", "pop.example.org", "sales", "Downloading from pop.example.org");
    log.WritePop3Log("POP3", "pop.example.org", "sales", "Message 1 of 2 queued as 0-17");
    log.WritePop3Log("POP3", "pop.example.org", "sales", "Message 2 of 2 queued as 0-18");
    log.WritePop3Log("POP3", "", "", "Finished downloading");
    log.WriteSmtpLog("SMTP", "localhost", "0-17", "Delivered to ANNA@OFFICE.LAN");
    log.WriteSmtpLog("SMTP", "localhost", "0-18", "Delivered to ADMIN@OFFICE.LAN");
    QApplication::processEvents();
    ok = save(&window, out.filePath("main-window.png")) && ok;

    CConfigure configure(folder, entries, &window);
    CMailboxSignIn signIn(folder, [](const QString&) { return true; });
    signIn.serve(configure.mailboxPage());
    configure.show();
    auto* tabs = configure.findChild<QTabWidget*>(QString::number(ConfigureIds::kTabs));
    const char* pages[] = {"config-connection.png", "config-mailboxes.png",
                           "config-distribution.png"};
    for (int page = 0; page < 3; ++page) {
        tabs->setCurrentIndex(page);
        ok = save(&configure, out.filePath(pages[page])) && ok;
    }
    CTabPop3Mailboxes* mailboxes = configure.mailboxPage();
    mailboxes->list()->setCurrentItem(mailboxes->list()->topLevelItem(0));
    ok = saveModal([&] { mailboxes->edit(); }, out.filePath("edit-mailbox.png")) && ok;
    mailboxes->list()->setCurrentItem(mailboxes->list()->topLevelItem(1));
    ok = saveModal([&] { mailboxes->edit(); }, out.filePath("edit-mailbox-signin.png")) && ok;
    CTabDistributionList* distribution = configure.distributionPage();
    distribution->list()->setCurrentItem(distribution->list()->topLevelItem(1));
    ok = saveModal([&] { distribution->edit(); }, out.filePath("edit-distribution.png")) && ok;
    ok = saveModal([&] { window.showAbout(); }, out.filePath("about.png")) && ok;
    return ok ? 0 : 1;
}
