/*
 * Runs the oauth command: matches spots it, parse turns the words into a Request, and run loads
 * the work folder's settings before sending the request to status, logout or login. Settings that
 * cannot be read, an unknown or ambiguous mailbox, or a mailbox without OAuth2 sign-in all end
 * with the usage status. login builds a token client from the mailbox's sign-in settings and picks
 * app-only, device-code or browser sign-in, each writing through the work folder's TokenStore. The
 * browser path races a listener thread against a thread that reads a pasted address from the
 * terminal.
 */
#include "apps/config/OAuthCommand.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "apps/common/ConfigReadFailure.h"
#include "engine/config/ConfigFile.h"
#include "engine/config/ConfigRecord.h"
#include "engine/config/Settings.h"
#include "engine/oauth/BrowserSignIn.h"
#include "engine/oauth/DeviceSignIn.h"
#include "engine/oauth/MailboxClient.h"
#include "engine/oauth/SignIn.h"
#include "engine/oauth/TokenStore.h"
#include "platform/Mutex.h"

namespace {

// Exit statuses with the same values as ConfigTool's kOk, kFailed and kUsage.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// How long a browser sign-in waits for the person.
constexpr std::chrono::minutes kBrowserWait{10};

// The parsed command line; once parse returns it, action is login, status or logout, and mailbox
// is empty for status.
struct Request {
    std::string workdir;
    std::string action;
    std::string mailbox;
    bool device = false;
};

// Walks the words once: --workdir takes the next word, --device is a flag, the first oauth is
// skipped, and the first two other words not starting with '-' become action and then mailbox. Any
// further word, or a trailing --workdir with no value, is an unexpected argument.
std::optional<Request> parse(const std::vector<std::string>& args, std::ostream& err) {
    Request request;
    bool seenOauth = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--workdir" && i + 1 < args.size()) {
            request.workdir = args[++i];
        } else if (arg == "--device") {
            request.device = true;
        } else if (!seenOauth && arg == "oauth") {
            seenOauth = true;
        } else if (request.action.empty() && arg[0] != '-') {
            request.action = arg;
        } else if (request.mailbox.empty() && arg[0] != '-') {
            request.mailbox = arg;
        } else {
            err << "velquorin-config: oauth: unexpected argument " << arg << "\n";
            return std::nullopt;
        }
    }
    const bool needsMailbox = request.action == "login" || request.action == "logout";
    if (!needsMailbox && request.action != "status") {
        err << "velquorin-config: oauth needs login MAILBOX, status or logout MAILBOX\n";
        return std::nullopt;
    }
    // needsMailbox == mailbox.empty() holds exactly for login or logout without a MAILBOX and for
    // status with one; for example `oauth status box1` prints "oauth status takes no MAILBOX".
    if (needsMailbox == request.mailbox.empty() || (request.device && request.action != "login")) {
        err << "velquorin-config: oauth " << request.action
            << (needsMailbox ? " needs one MAILBOX" : " takes no MAILBOX")
            << (request.device ? " (--device belongs to login)" : "") << "\n";
        return std::nullopt;
    }
    return request;
}

// Formats seconds since the epoch as local time to the minute; 0 prints as never.
std::string localTime(std::int64_t seconds) {
    if (seconds == 0) return "never";
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

// The configured mailbox that `name` ("NAME" or "SERVER/NAME") stands for.
const MailboxEntry* findMailbox(const ConfigRecord& record, const std::string& name,
                                std::ostream& err) {
    // Counts every entry matching by bare user name or by its SERVER/NAME key text, skipping
    // entries with no user name. Exactly one match is the answer; none or several print why and
    // return null, so a name on two servers needs the SERVER/ prefix.
    const MailboxEntry* found = nullptr;
    int matches = 0;
    for (const MailboxEntry& m : record.mailboxes) {
        if (m.mailbox.view().empty()) continue;
        if (m.mailbox.view() == name || MailboxKey::of(m).text() == name) {
            found = &m;
            ++matches;
        }
    }
    if (matches == 1) return found;
    err << "velquorin-config: oauth: "
        << (matches == 0 ? "no configured mailbox is named " + name
                         : name + " names mailboxes on several servers: give SERVER/" + name)
        << "\n";
    return nullptr;
}

void tellSignedIn(const SignedIn& signedIn, std::ostream& out) {
    out << "Signed in as " << signedIn.accountName << ", renewed automatically\n";
}

// Prints the status text and gives the exit status for a failed step.
int failed(const OAuthStatus& status, std::ostream& err) {
    err << "velquorin-config: oauth: " << status.toString() << "\n";
    return kFailed;
}

// The person signs in with a browser: on this machine (the loopback takes the answer), or
// anywhere, pasting back where it ended.
int browserLogin(BrowserSignIn& signIn, std::istream& in, std::ostream& out, std::ostream& err) {
    // start must succeed before the address exists to print; the flush shows it before the threads
    // block.
    if (OAuthStatus started = signIn.start(); !started.ok()) return failed(started, err);
    out << "Open this address in a browser and sign in:\n\n  " << signIn.authorizationUrl()
        << "\n\nA browser on this machine finishes by itself. Elsewhere the browser ends at an "
           "address\nstarting with http://127.0.0.1 that it cannot open: paste that address "
           "(or its code) here.\n"
        << std::flush;

    // Shared with a reader that may outlive this call, waiting for the terminal.
    struct Waiting {
        Mutex mutex;
        std::condition_variable changed;
        bool browserDone GUARDED_BY(mutex) = false;
        bool readerDone GUARDED_BY(mutex) = false;
        std::optional<std::string> pasted GUARDED_BY(mutex);
    };
    // Held through a shared_ptr so a detached reader still has a live Waiting after this function
    // returns.
    auto waiting = std::make_shared<Waiting>();
    SignedIn signedIn;
    OAuthStatus browserStatus;
    // Captures signedIn and browserStatus by reference; the thread is joined below before either
    // is read.
    std::thread browser([&] {
        OAuthStatus status = signIn.waitForBrowser(kBrowserWait, signedIn);
        MutexLock lock(waiting->mutex);
        browserStatus = status;
        waiting->browserDone = true;
        waiting->changed.notify_all();
    });
    // An empty line or end of input sets readerDone without a paste, so the wait below keeps
    // waiting for the browser.
    std::thread reader([waiting, &in] {
        std::string line;
        const bool got = static_cast<bool>(std::getline(in, line)) && !line.empty();
        MutexLock lock(waiting->mutex);
        if (got) waiting->pasted = line;
        waiting->readerDone = true;
        waiting->changed.notify_all();
    });
    std::optional<std::string> pasted;
    bool readerEnded = false;
    {
        MutexLock lock(waiting->mutex);
        while (!waiting->browserDone && !waiting->pasted.has_value()) lock.wait(waiting->changed);
        if (!waiting->browserDone) signIn.cancel();  // the paste came first: the listener stops
    }
    // After the cancel the listener stops, so this join only waits for waitForBrowser to return.
    browser.join();
    {
        MutexLock lock(waiting->mutex);
        // Read again under the lock: the reader may have pasted while the browser thread was being
        // joined.
        pasted = waiting->pasted;
        readerEnded = waiting->readerDone;
    }
    // A reader still waiting for the terminal is left to the end of the program.
    if (readerEnded) {
        reader.join();
    } else {
        reader.detach();
    }
    // A successful browser sign-in wins and any paste is ignored; the paste is tried only when the
    // browser failed or was cancelled.
    OAuthStatus status = browserStatus;
    if (pasted.has_value() && !browserStatus.ok()) {
        status = signIn.completeWithPasted(*pasted, signedIn);
    }
    if (!status.ok()) return failed(status, err);
    tellSignedIn(signedIn, out);
    return kOk;
}

int login(const WorkFolder& folder, const MailboxEntry& mailbox, const SignInSettings& settings,
          bool device, std::istream& in, std::ostream& out, std::ostream& err) {
    // mailboxTokenClient fills client from the mailbox's sign-in settings; a failure ends here
    // before any sign-in starts.
    TokenClient client(OAuthProvider{});
    if (OAuthStatus made = mailboxTokenClient(settings, HttpClient(), client); !made.ok()) {
        return failed(made, err);
    }
    const TokenStore store(folder);
    const std::string server(mailbox.server.view());
    const std::string name(mailbox.mailbox.view());
    SignedIn signedIn;
    // App-only sign-in needs no person, so --device and the terminal play no part.
    if (settings.method == SignInMethod::MicrosoftAppOnly) {
        if (OAuthStatus done = signInAppOnly(client, store, server, name, signedIn); !done.ok()) {
            return failed(done, err);
        }
        tellSignedIn(signedIn, out);
        return kOk;
    }
    // Prints the provider's instructions, then blocks in wait until the code is entered or the
    // wait fails.
    if (device) {
        DeviceSignIn signIn(client, store, server, name);
        if (OAuthStatus started = signIn.start(); !started.ok()) return failed(started, err);
        out << signIn.instructions() << "\n" << std::flush;
        if (OAuthStatus done = signIn.wait(signedIn); !done.ok()) return failed(done, err);
        tellSignedIn(signedIn, out);
        return kOk;
    }
    BrowserSignIn signIn(client, store, server, name);
    return browserLogin(signIn, in, out, err);
}

// Lists each configured mailbox whose sign-in is OAuth2, skipping entries with no user name; a
// token store that fails to load is printed in that mailbox's line, and the exit status is kOk
// either way.
int status(const WorkFolder& folder, const ConfigRecord& record,
           const MailboxSettingsList& mailboxes, std::ostream& out) {
    const TokenStore store(folder);
    int shown = 0;
    for (const MailboxEntry& m : record.mailboxes) {
        const SignInSettings settings = mailboxes.find(m).signIn;
        if (m.mailbox.view().empty() || !usesOAuth2(settings.method)) continue;
        ++shown;
        out << m.mailbox.view() << " at " << m.server.view() << ": ";
        StoredTokens tokens;
        bool found = false;
        if (OAuthStatus loaded = store.load(m.server.view(), m.mailbox.view(), tokens, found);
            !loaded.ok()) {
            out << loaded.toString() << "\n";
        } else if (!found) {
            out << "not signed in (velquorin-config oauth login " << m.mailbox.view() << ")\n";
        } else if (tokens.needsSignIn) {
            out << "needs sign-in: " << tokens.needsSignInReason << "\n";
        } else {
            out << "signed in as " << tokens.accountName << ", token valid until "
                << localTime(tokens.accessExpiry) << ", last renewed "
                << localTime(tokens.lastRefresh) << "\n";
        }
    }
    if (shown == 0) out << "No mailbox signs in with OAuth2.\n";
    return kOk;
}

}  // namespace

// The first word that is neither an option nor the value after --workdir decides; options alone
// are not oauth.
bool OAuthCommand::matches(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--workdir") {
            ++i;
        } else if (!args[i].empty() && args[i][0] != '-') {
            return args[i] == "oauth";
        }
    }
    return false;
}

int OAuthCommand::run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err) {
    // Parsing comes before loading, so a usage error is reported even in a folder without a
    // configuration.
    const std::optional<Request> request = parse(args, err);
    if (!request) return kUsage;
    const WorkFolder folder(request->workdir);
    Settings settings;
    const SettingsLoad loaded = settings.load(folder);
    // An unreadable configuration or damaged mailbox settings exit with kUsage, not kFailed.
    if (!loaded.record.ok()) {
        err << "velquorin-config: " << configReadFailure(folder, loaded.record) << "\n";
        return kUsage;
    }
    if (!loaded.mailboxes.ok()) {
        err << "velquorin-config: " << loaded.mailboxes.toString() << "\n";
        return kUsage;
    }
    if (request->action == "status")
        return status(folder, settings.record(), settings.mailboxes, out);

    const MailboxEntry* mailbox = findMailbox(settings.record(), request->mailbox, err);
    if (mailbox == nullptr) return kUsage;
    // Logout does not look at the sign-in method, so it removes tokens whatever the mailbox's
    // sign-in now is; the message names the mailbox as typed.
    if (request->action == "logout") {
        const OAuthStatus removed =
            TokenStore(folder).remove(mailbox->server.view(), mailbox->mailbox.view());
        if (!removed.ok()) return failed(removed, err);
        out << "Signed out " << request->mailbox << ": its tokens are gone\n";
        return kOk;
    }
    const SignInSettings signIn = settings.mailboxes.find(*mailbox).signIn;
    // Login needs an OAuth2 method in the mailbox's settings; the message points at import, which
    // writes them.
    if (!usesOAuth2(signIn.method)) {
        err << "velquorin-config: oauth: " << request->mailbox
            << " signs in with its password; set its sign-in (signin = \"oauth2-microsoft\" and "
               "the client) with import first\n";
        return kUsage;
    }
    return login(folder, *mailbox, signIn, request->device, in, out, err);
}
