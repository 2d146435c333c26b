// Saves PNG pictures of the main window (running, with the activity of a real run), of each
// configuration page, of both editors and of the About box into the folder given as the
// argument, using a sample work folder, in which one Microsoft mailbox needs sign-in.
//   vq_ui_screens [--activity LOGS-FOLDER] OUTPUT-FOLDER
// The activity rows are the lines of the daily logs in LOGS-FOLDER (POP3-*.LOG and SMTP-*.LOG of
// a run that happened), shown with their own times. scripts/screenshots.sh runs the sandbox, then
// this tool under Xvfb. Not part of the program.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "engine/config/ConfigDialogRows.h"
#include "engine/config/ConfigFile.h"
#include "engine/config/Settings.h"
#include "engine/oauth/TokenStore.h"
#include "testing/folders/SavedSettings.h"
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
    // The window is the one that built this run control, and entries are the dial-up entry names
    // it reports.
    ShowcaseRun(GatewayHost& window, std::vector<std::string> entries)
        : window_(window), entries_(std::move(entries)) {}
    // Gives the window the look of a started run with fixed texts: the Stop button, Configure off,
    // Download Now on, both status lines and the tooltip. No timers are armed.
    void startStop() override {
        window_.setStartStopText("&Stop");
        window_.runStarted();
        window_.setButtonEnabled(GatewayHost::Button::Configure, false);
        window_.setButtonEnabled(GatewayHost::Button::DownloadNow, true);
        window_.setStatusText(GatewayHost::StatusLine::Pop3, "Next download at 14:05:00");
        window_.setStatusText(GatewayHost::StatusLine::Smtp, "Waiting for messages");
        window_.setTooltip("VelquorinMail - Running");
    }
    // The remaining calls do nothing, because the pictures need only the started look.
    void downloadNow() override {}
    void timerFired(GatewayHost::Timer) override {}
    void messagePosted(GatewayHost::Message, std::uintptr_t, std::intptr_t) override {}
    std::vector<std::string> dialupEntries() override { return entries_; }

private:
    GatewayHost& window_;
    std::vector<std::string> entries_;
};

// The clock of a replayed log: each line is written at the time it was logged.
class ReplayClock final : public Clock {
public:
    // Returns whatever main last stored in now_, so each log write is stamped with its line's
    // logged time.
    LocalTime now() const override { return now_; }
    LocalTime now_;
};

// One parsed log line: its time, which list it goes to, and its four text fields.
struct LoggedLine {
    LocalTime time;
    bool smtp = false;
    std::string type, server, name, text;
};

// The lines of one daily log file: "HH:MM:SS TYPE SERVER NAME TEXT", one blank between the
// fields (an empty one leaves two side by side), each ending with CR CR LF. A line that does not
// start with a time continues the text above it (a server's reply holds its own line end).
void readLog(const std::filesystem::path& file, bool smtp, std::vector<LoggedLine>& lines) {
    // The month abbreviations as they appear in a log file's name.
    static const std::map<std::string, int> kMonths{
        {"Jan", 1}, {"Feb", 2}, {"Mar", 3}, {"Apr", 4},  {"May", 5},  {"Jun", 6},
        {"Jul", 7}, {"Aug", 8}, {"Sep", 9}, {"Oct", 10}, {"Nov", 11}, {"Dec", 12}};
    // The stem after the five-character POP3- or SMTP- prefix names the day.
    const std::string date = file.stem().string().substr(5);  // "13Dec2026"
    // The day part must be nine characters long, with a known month abbreviation at positions 2 to
    // 4, or else the whole file is skipped.
    if (date.size() != 9 || !kMonths.contains(date.substr(2, 3))) return;
    LocalTime day;
    day.day = std::stoi(date.substr(0, 2));
    day.month = kMonths.at(date.substr(2, 3));
    // The characters from index 5 on are the year.
    day.year = std::stoi(date.substr(5));
    // Binary mode keeps the CR characters, which the loop strips itself.
    std::ifstream in(file, std::ios::binary);
    for (std::string text; std::getline(in, text);) {
        while (!text.empty() && text.back() == '\r') text.pop_back();
        // A timed line has HH:MM:SS and a blank in its first nine characters, and at least one
        // character after them.
        const bool timed = text.size() > 9 && text[2] == ':' && text[5] == ':' && text[8] == ' ';
        if (!timed) {
            // A continuation joins the last line read, with a blank between them; empty lines are
            // dropped.
            if (!lines.empty() && !text.empty()) lines.back().text += " " + text;
            continue;
        }
        LoggedLine line;
        line.smtp = smtp;
        line.time = day;
        line.time.hour = std::stoi(text.substr(0, 2));
        line.time.minute = std::stoi(text.substr(3, 2));
        line.time.second = std::stoi(text.substr(6, 2));
        // Worked example: from "12:00:01 SMTP localhost  Connected" the loop takes SMTP, then
        // localhost, then an empty name, because the blank after localhost is followed at once by
        // another. Connected is left as the text.
        std::string* fields[] = {&line.type, &line.server, &line.name};
        std::size_t at = 9;
        for (std::string* field : fields) {
            // When no blank follows, find gives npos, which is clamped to the size. The field then
            // runs to the end of the line, and the later fields come out empty.
            const std::size_t blank = std::min(text.find(' ', at), text.size());
            *field = text.substr(at, blank - at);
            at = std::min(blank + 1, text.size());
        }
        // at is never past the size, so substr does not throw here. The rest of the line, blanks
        // included, is the text.
        line.text = text.substr(at);
        lines.push_back(std::move(line));
    }
}

// Every logged line of the folder, oldest first, POP3 before SMTP within one second.
std::vector<LoggedLine> loggedActivity(const std::string& folder) {
    std::vector<LoggedLine> lines;
    std::error_code error;
    // Iterating with an error code means a folder that cannot be read gives no lines instead of
    // throwing, and main then reports it.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Only POP3-*.LOG and SMTP-*.LOG files are read, and the prefix decides which list a
        // file's lines go to.
        if (name.ends_with(".LOG") && (name.starts_with("POP3-") || name.starts_with("SMTP-")))
            readLog(entry.path(), name.starts_with("SMTP-"), lines);
    }
    // A stable sort keeps the reading order among equal keys, so lines of one file logged in the
    // same second stay in file order.
    std::stable_sort(lines.begin(), lines.end(), [](const LoggedLine& a, const LoggedLine& b) {
        return a.time < b.time || (a.time == b.time && !a.smtp && b.smtp);
    });
    return lines;
}

// Sample settings for the pictures: a dial-up connection and three mailboxes, the third disabled,
// each with its own distribution mode. There is also a two-entry distribution list whose second
// entry has a friendly name.
ConfigRecord sampleRecord() {
    ConfigDialogRows rows = ConfigDialogRows::fromSettings(Settings{});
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

// Repaints and handles pending events first so the grabbed picture shows the current state. Prints
// saved or FAILED with the path of each picture.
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
    // Every 20 ms the timer looks for an active modal dialog; it keeps firing inside the modal
    // loop that open() starts.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopping the timer first keeps a later tick from grabbing again while save handles
            // events.
            poll.stop();
            ok = save(dialog, path);
            // Rejecting the dialog ends its modal loop, so open() returns.
            dialog->done(QDialog::Rejected);
        }
    });
    poll.start();
    // open() blocks in its dialog until the timer closes it. If no modal dialog opens, ok stays
    // false.
    open();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::string activity;
    // Either --activity with a folder comes before the output folder, or the output folder is
    // given alone. Anything else prints the usage and exits with 2.
    if (argc == 4 && std::string(argv[1]) == "--activity") {
        activity = argv[2];
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: %s [--activity LOGS-FOLDER] OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    // The output folder is always the last argument.
    const QDir out(QString::fromLocal8Bit(argv[argc - 1]));
    QDir().mkpath(out.path());
    // The sample work folder is a temporary folder that is removed when main returns.
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const WorkFolder folder(work.path().toStdString());
    MailboxSettings microsoft;
    // One mailbox gets sign-in settings and a token record flagged as needing sign-in, so its
    // editor and the mailbox page show that state.
    microsoft.signIn.method = SignInMethod::OAuth2Microsoft;
    microsoft.signIn.clientId = "11111111-2222-3333-4444-555555555555";
    microsoft.signIn.tenant = "example.net";
    MailboxSettingsList mailboxes;
    // The key matches the second sample mailbox by its server and mailbox name.
    mailboxes.set({"mail.example.net/ssl", "info"}, microsoft);
    if (!saveSettings(folder, sampleRecord(), mailboxes)) return 1;
    StoredTokens refused;
    refused.needsSignIn = true;
    refused.needsSignInReason =
        "The identity provider refused the refresh token (invalid_grant). Sign in again";
    if (!TokenStore(folder).save("mail.example.net/ssl", "info", refused)) return 1;
    const std::vector<std::string> entries{"Office ISDN", "Backup Modem"};

    // ok starts from the icon save and collects every later save.
    bool ok = AppIcon::pixmap(256).save(out.filePath("velquorin.png"));

    // The clock is declared before the window, so it outlives the window that holds its address.
    ReplayClock clock;
    CVelquorinDlg::Options options;
    options.clock = &clock;
    options.workFolder = folder.root();
    options.trayAvailable = false;
    options.runControl = [entries](GatewayHost& window, const WorkFolder&, ActivityLog&,
                                   const Clock&) {
        return std::make_unique<ShowcaseRun>(window, entries);
    };
    CVelquorinDlg window(std::move(options));
    window.show();
    // Configured, the window starts its run through the event loop; these passes let ShowcaseRun
    // give it the running look before it is restored and sized.
    QApplication::processEvents();
    QApplication::processEvents();
    // A started run without a notification area leaves the window minimised, so it is restored
    // before being sized and grabbed.
    window.showNormal();
    window.resize(760, 560);
    ActivityLog& log = window.activityLog();
    const std::vector<LoggedLine> lines =
        activity.empty() ? std::vector<LoggedLine>() : loggedActivity(activity);
    // A folder that is given but yields no log lines is an error, exit 1, rather than a picture of
    // empty lists.
    if (!activity.empty() && lines.empty()) {
        std::fprintf(stderr, "no activity logged in %s\n", activity.c_str());
        return 1;
    }
    for (const LoggedLine& line : lines) {
        // Each line is written at its own logged time, which the lists show in their first column.
        clock.now_ = line.time;
        if (line.smtp) {
            log.WriteSmtpLog(line.type, line.server, line.name, line.text);
        } else {
            log.WritePop3Log(line.type, line.server, line.name, line.text);
        }
    }
    QApplication::processEvents();
    // save is called before && ok, so every picture is still tried after one fails.
    ok = save(&window, out.filePath("main-window.png")) && ok;

    // The configuration dialog is built directly, as a child of the window, with the same dial-up
    // entries.
    CConfigure configure(folder, entries, &window);
    // The sign-in helper's callback always returns true, and it serves the mailbox page so the
    // sign-in state shows there.
    CMailboxSignIn signIn(folder, [](const QString&) { return true; });
    signIn.serve(configure.mailboxPage());
    configure.show();
    // The tab widget is found by its object name, which is the tab control's id written as a
    // number.
    auto* tabs = configure.findChild<QTabWidget*>(QString::number(ConfigureIds::kTabs));
    const char* pages[] = {"config-connection.png", "config-mailboxes.png",
                           "config-distribution.png"};
    // The three pages are saved one by one, in tab order.
    for (int page = 0; page < 3; ++page) {
        tabs->setCurrentIndex(page);
        ok = save(&configure, out.filePath(pages[page])) && ok;
    }
    CTabPop3Mailboxes* mailboxPage = configure.mailboxPage();
    // Row 0 is the first sample mailbox; row 1, used next, is the one that needs sign-in.
    mailboxPage->list()->setCurrentItem(mailboxPage->list()->topLevelItem(0));
    ok = saveModal([&] { mailboxPage->edit(); }, out.filePath("edit-mailbox.png")) && ok;
    mailboxPage->list()->setCurrentItem(mailboxPage->list()->topLevelItem(1));
    ok = saveModal([&] { mailboxPage->edit(); }, out.filePath("edit-mailbox-signin.png")) && ok;
    CTabDistributionList* distribution = configure.distributionPage();
    // Row 1 of the distribution list is the entry with a friendly name.
    distribution->list()->setCurrentItem(distribution->list()->topLevelItem(1));
    ok = saveModal([&] { distribution->edit(); }, out.filePath("edit-distribution.png")) && ok;
    ok = saveModal([&] { window.showAbout(); }, out.filePath("about.png")) && ok;
    // Exits with 0 only if every picture was saved.
    return ok ? 0 : 1;
}
