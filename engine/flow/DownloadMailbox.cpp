#include "engine/flow/DownloadMailbox.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/config/ConfigRecord.h"
#include "engine/config/MailboxServer.h"
#include "engine/flow/ActiveConnection.h"
#include "engine/flow/ConnectionFailureHint.h"
#include "engine/flow/DistributeRecipients.h"
#include "engine/flow/DownloadContext.h"
#include "engine/flow/GreetingWait.h"
#include "engine/flow/MailboxLogin.h"
#include "engine/flow/RoadEntries.h"
#include "engine/flow/StreamedMessage.h"
#include "engine/flow/TlsPorts.h"
#include "engine/log/ActivityDisplay.h"
#include "engine/log/ActivityLog.h"
#include "engine/log/MessageActivity.h"
#include "engine/spool/QueueRecovery.h"
#include "engine/spool/QueueWriter.h"
#include "engine/stores/DuplicateStores.h"
#include "engine/stores/MailboxStores.h"
#include "engine/text/AddressText.h"
#include "engine/text/FormatText.h"
#include "message/VqHeaders.h"
#include "message/VqMailbox.h"
#include "message/VqMailboxList.h"
#include "message/VqMessage.h"
#include "message/VqMsgId.h"
#include "platform/CutPoint.h"
#include "protocol/VqPopCapabilities.h"
#include "protocol/VqPopClient.h"

namespace {

constexpr int kPositive = '+';
constexpr int kNegative = '-';
constexpr int kReceiveTimeoutSeconds = 180;
constexpr int kTopLines = 10;
constexpr std::size_t kReplyCopyChars = 1023;
// The size of a message whose LIST reply gives no usable size.
constexpr std::int64_t kUnknownSize = -1;

// The size in a LIST reply "+OK <number> <size>", or in a line "<number> <size>" of the listing
// of the whole mailbox (`reply` false): a decimal number of 64 bits, or kUnknownSize when it is
// missing, negative, too large or followed by anything but white space.
std::int64_t listedSize(std::string_view reply, bool statusLine = true) {
    std::int64_t number = 0;
    std::int64_t size = kUnknownSize;
    const auto token = [&reply]() {
        const std::size_t start = reply.find_first_not_of(" \t");
        if (start == std::string_view::npos) return std::string_view();
        const std::size_t end = std::min(reply.find_first_of(" \t\r\n", start), reply.size());
        std::string_view found = reply.substr(start, end - start);
        reply.remove_prefix(end);
        return found;
    };
    const auto parse = [](std::string_view text, std::int64_t& value) {
        const char* last = text.data() + text.size();
        auto [end, error] = std::from_chars(text.data(), last, value);
        return error == std::errc() && end == last;
    };
    if ((statusLine && token() != "+OK") || !parse(token(), number) || !parse(token(), size) ||
        size < 0) {
        return kUnknownSize;
    }
    return size;
}

class Session {
public:
    Session(DownloadContext& context, int mailboxIndex)
        : context_(context),
          index_(mailboxIndex),
          mailbox_(context.config.mailbox(static_cast<std::size_t>(mailboxIndex))),
          server_(mailbox_.server.view()),
          name_(mailbox_.mailbox.view()),
          stores_(context.workFolder, context.config),
          queue_(context.workFolder, mailboxIndex) {}

    void run();

private:
    enum class Next { Continue, Logout };

    void report(const std::string& text) {
        context_.display.setStatusText(ActivityDisplay::StatusLine::Pop3, text);
        log(text);
    }
    // A step of the message in hand is one of its rows (see message_); any other line is a row
    // of no message.
    void log(std::string_view text) {
        if (message_) {
            message_->write(text);
        } else {
            context_.log.WritePop3Log("POP3", server_, name_, text);
        }
    }
    // Logs a failure with the client's last reply line and marks the run as failed.
    // A failure of the connection (not a refusal by the server) gets its reason on a line of its
    // own, as a TLS failure does.
    void fail(const char* format) { fail(format, replyLine()); }
    // The same with the reply line of a reply read before its step (see command).
    void fail(const char* format, const std::string& reply) {
        const std::string line = formatText(format, reply.c_str());
        log(line);
        context_.downloadError = 1;
        const std::string reason = client_.connectionFailureReason();
        if (!reason.empty() && client_.sslFailureReason().empty()) {
            log(formatText("Connection error: %s", reason.c_str()));
        }
        const std::string why =
            client_.sslFailureReason().empty() ? reason : client_.sslFailureReason();
        if (context_.outcome.failure.empty()) {
            context_.outcome.failure = why.empty() ? line : line + " (" + why + ")";
        }
    }
    std::string replyLine() const {
        return std::string(AddressText::view(client_.SingleLineResponse()));
    }
    // The reply line from its fifth character on (past "+OK "), as the counts are read from it.
    std::string replyTail() const {
        std::string line = replyLine();
        if (line.size() > kReplyCopyChars) line.resize(kReplyCopyChars);
        return line.size() > 4 ? line.substr(4) : std::string();
    }
    void closeIfOpen() {
        if (client_.IsOpen()) client_.Close();
    }

    // One message on its way from the server into RCV.
    struct MessageDownload {
        int number = 0;  // on the server
        std::string uid;
        // False for a UID the listing gives more than one message: the Message-ID alone then
        // tells whether the message was queued before, and the UID is not stored.
        bool uidTrusted = true;
        std::int64_t size = 0;  // kUnknownSize when the LIST reply gives none
        // The header as TOP gave it; it stays the message text of a pair queued with a warning.
        VqString text;
        std::unique_ptr<VqMessage> message;
        std::string sender;
        std::string key;  // the Message-ID's local part and domain
        QueueWriter::Warning warning = QueueWriter::Warning::None;
        DistributionResult distribution;
        PairIds ids;  // the keys to store once the pair is queued
        bool pairBegun = false;
    };

    // How to log in; false (reported) when the mailbox is not to be read now.
    bool prepareSignIn();
    bool connect();
    bool login();
    bool loginWithToken();
    bool readMailboxSize();
    bool findFirstMessage();
    // Puts right what a session killed in the middle left in RCV; false when the stores cannot
    // be brought up to date (the session then queues nothing).
    bool recover();
    // Reads the UID listing and notes the UIDs it gives more than one message.
    bool readUidListing();
    // Whether the server's CAPA offers PIPELINING; false when it does not answer it.
    bool serverPipelines();
    // With pipelining, asks for the listings of UIDs and sizes together, for the whole mailbox,
    // instead of one message at a time; then reads them as the steps would (readUidListing).
    bool readListings();
    // Reads the size listing, when the server gives it; the sizes then need no LIST per message.
    void readSizeListing();
    // Calls `visit` with each line of the listing just read, cut to kReplyCopyChars.
    template <typename Visit>
    void forEachListingLine(Visit visit) const;
    // With pipelining: sends TOP for the next message whose header the steps will ask for after
    // message `number`, without waiting for its reply.
    void sendNextHeaderAhead(int number);
    // Sends a command whose reply a later step reads (the listing of sizes, or the header of a
    // message), without waiting for its reply.
    void sendAheadForLaterStep(const VqPopClient::Request& request);
    // Runs the command of a step and returns its status. The reply is read when the command went
    // out ahead for this step; otherwise the command goes out now. While the reply of a command
    // sent ahead for a later step is owed, the command goes out behind it: that reply comes first
    // (RFC 2449 section 6.6) and is kept for its own step.
    int command(const VqPopClient::Request& request, long long expectedBytes = 0);
    // A reply read before its step, because a command went out behind its own (see command).
    struct EarlyReply {
        VqPopClient::Request request;
        int status;
        std::string statusLine;
        VqString data;
    };
    // Reads the reply owed for a later step and keeps it; false when none came.
    bool keepEarlyReply();
    // The reply of `request` when it was kept so, taken away.
    std::optional<EarlyReply> takeEarlyReply(const VqPopClient::Request& request);
    // The message's UID in the listing and whether it is the only message with it; nothing when
    // the listing does not give the message.
    const std::string* listedUid(int number) const;
    // Reads the mailbox's stores for the session; false (reported) when one cannot be read.
    bool loadStores();
    // Puts the keys into the session's stores; false (reported) for a key that cannot be stored.
    // The keys of a pair an earlier session queued (`recovered`) may be there already and are
    // then passed over.
    bool remember(const PairIds& ids, bool recovered);
    bool storeFailed(const Status& failure);
    // Downloads the messages from messageIndex_ on, one after the other.
    void downloadMessages();
    // The steps of one message, in this order. A step returns nothing when the message goes on
    // to the next step, or how the session goes on when the message is done with early (a
    // duplicate, a blank reply, a failed command or file).
    Next downloadMessage();
    std::optional<Next> checkUidl(MessageDownload& m);
    std::optional<Next> readSize(MessageDownload& m);
    std::optional<Next> readHeader(MessageDownload& m);
    std::optional<Next> checkMessageId(MessageDownload& m);
    std::optional<Next> readBody(MessageDownload& m);
    // Sends RETR and streams the message into a new pair's message file; its header part is
    // parsed into m.message for the distribution.
    std::optional<Next> retrieveIntoPair(MessageDownload& m);
    // Where the session goes on after the TOP or RETR command just sent (`reply` its result and
    // `statusLine` its status line, `size` the bytes of its data block): nothing when data came;
    // a failed command ends the session, a blank block leaves the message on the server and
    // counts as an error.
    std::optional<Next> checkDataBlock(int reply, const std::string& statusLine, long long size,
                                       const char* failure, const char* blank);
    // Starts the queue pair of the message; false (reported) when it cannot be created.
    bool beginPair(const MessageDownload& m);
    std::optional<Next> queueMessage(MessageDownload& m);
    bool rememberQueued(const MessageDownload& m);
    Next deleteQueued(const MessageDownload& m);
    Next deleteSkipped();
    std::string senderOf(VqHeaders& headers) const;
    // Makes the session's queue files, then its stores, safe on the disk (see logout); false
    // when the queue files could not be made so.
    bool secureQueued();
    // Writes the stores once and, once they are on the disk, releases the ids files that kept
    // their keys meanwhile.
    void saveStores();
    void logout();

    DownloadContext& context_;
    const int index_;
    const MailboxEntry& mailbox_;
    const std::string server_;
    const std::string name_;
    DuplicateStores stores_;
    std::optional<MailboxStores> keys_;  // the UIDL and message-id stores, once loaded
    QueueWriter queue_;
    VqPopClient client_;
    MailboxLogin::Answer login_;
    std::optional<std::string> marker_;
    bool useUidl_ = true;
    long messageCount_ = 0;
    long totalSize_ = 0;
    long messageIndex_ = 1;
    std::unordered_map<std::string, int> listedUids_;
    bool pipelining_ = false;
    // With pipelining, the command sent ahead for a later step, and its reply when a command went
    // out behind it and so read it first.
    std::optional<VqPopClient::Request> ahead_;
    std::optional<EarlyReply> early_;
    // From the listings of the whole mailbox, by message number (with pipelining only).
    std::unordered_map<int, std::string> uidOf_;
    std::unordered_map<int, std::int64_t> sizeOf_;
    // The pairs of earlier sessions whose keys this session stores.
    std::vector<std::string> recoveredPairs_;
    // The steps of the message in hand, from its "Message From" row to the end of its download;
    // they carry its pair once it is queued.
    std::optional<MessageActivity> message_;
};

bool Session::connect() {
    report(formatText("Opening connection to %s", server_.c_str()));
    const MailboxServer server = MailboxServer::parse(server_);
    VqTlsOptions tls = context_.tlsOptions;
    tls.verifyPeer = tls.verifyPeer && server.verifyCertificate;
    client_.setTlsOptions(tls);
    const VqTimeLimits limits = GreetingWait::limitsFor(
        context_.timeLimits, server.port == TlsPorts::kPop3s && server.sslMode != "SSL",
        kReceiveTimeoutSeconds * 1000);
    client_.setTimeLimits(limits);
    client_.setSlowGreetingNotice(
        [this, limits] { log(GreetingWait::stillWaiting(server_, limits, "add /ssl")); });
    const auto logHint = [&] {
        const std::string hint = ConnectionFailureHint::forMailbox(client_, server, tls.caFile);
        if (!hint.empty()) log(hint);
    };
    if (client_.Open(server.host.c_str(), static_cast<uint16_t>(server.port),
                     server.sslMode.c_str()) != kPositive) {
        fail("Unable to open connection. Error-%s");
        if (!client_.sslFailureReason().empty()) {
            log(formatText("SSL error: %s", client_.sslFailureReason().c_str()));
        }
        logHint();
        closeIfOpen();
        return false;
    }
    client_.SetReceiveTimeout(kReceiveTimeoutSeconds);
    if (server.sslMode == "TLS") {
        int result = client_.Stls();
        if (result == kNegative) {
            fail("Unable to open connection. Error-%s");
            closeIfOpen();
            return false;
        }
        if (result < 0) {
            log("Unable to open SSL");
            context_.downloadError = 1;
            if (!client_.sslFailureReason().empty()) {
                log(formatText("SSL error: %s", client_.sslFailureReason().c_str()));
            }
            logHint();
            closeIfOpen();
            return false;
        }
    }
    return true;
}

bool Session::prepareSignIn() {
    if (context_.login == nullptr) return true;
    login_ = context_.login->prepare(mailbox_);
    context_.outcome.tokenExpiry = login_.tokenExpiry;
    context_.outcome.needsSignIn = login_.way == MailboxLogin::Way::NeedsSignIn;
    switch (login_.way) {
        case MailboxLogin::Way::Password:
        case MailboxLogin::Way::Token:
            return true;
        case MailboxLogin::Way::NeedsSignIn:
            // Told once; until someone signs in again the mailbox is left alone, so that the
            // provider sees no further attempts.
            if (login_.firstReport) {
                const std::string text = formatText("Mailbox %s needs sign-in: %s", name_.c_str(),
                                                    login_.reason.c_str());
                report(text);
                context_.display.setTooltip(text);
            }
            break;
        case MailboxLogin::Way::Unavailable:
            report(formatText("Unable to renew the sign-in of mailbox %s: %s", name_.c_str(),
                              login_.reason.c_str()));
            break;
    }
    context_.downloadError = 1;  // its mail stays at the provider
    return false;
}

bool Session::loginWithToken() {
    // Both mechanisms carry the same token; XOAUTH2 is what the large providers offer.
    auto mechanism = VqPopClient::BearerMechanism::kXoauth2;
    if (client_.Capa() == kPositive) {
        const VqPopCapabilities offered =
            VqPopCapabilities::parse(AddressText::view(client_.MultiLineResponse()));
        if (!offered.offersSasl("XOAUTH2") && offered.offersSasl("OAUTHBEARER")) {
            mechanism = VqPopClient::BearerMechanism::kOauthBearer;
        }
    }
    const std::string& user = login_.user.empty() ? name_ : login_.user;
    const int result = client_.AuthBearer(mechanism, user, login_.accessToken);
    if (result == kPositive) return true;
    fail("AUTH command failed. Error-%s");
    if (result == kNegative) {
        if (!client_.SaslErrorText().empty()) {
            log(formatText("The server refused the access token: %s",
                           client_.SaslErrorText().c_str()));
        }
        log("POP may be disabled for this mailbox at the provider");
        context_.login->tokenRefused(mailbox_, replyLine());
    }
    closeIfOpen();
    return false;
}

bool Session::login() {
    report(formatText("Login to mailbox %s", name_.c_str()));
    if (login_.way == MailboxLogin::Way::Token) {
        if (!loginWithToken()) return false;
        report("Login successfull");
        return true;
    }
    if (client_.User(name_) != kPositive) {
        fail("USER command failed. Error-%s");
        closeIfOpen();
        return false;
    }
    if (client_.Pass(mailbox_.password.view()) != kPositive) {
        fail("PASS command failed. Error-%s");
        closeIfOpen();
        return false;
    }
    report("Login successfull");
    return true;
}

bool Session::readMailboxSize() {
    if (client_.Stat() != kPositive) {
        fail("STAT command failed. Error-%s");
        closeIfOpen();
        return false;
    }
    log(replyLine());
    // A reply whose numbers cannot be read counts as an empty mailbox.
    if (std::sscanf(replyTail().c_str(), "%ld %ld", &messageCount_, &totalSize_) != 2 ||
        messageCount_ < 0) {
        messageCount_ = 0;
        totalSize_ = 0;
    }
    report(formatText("%ld message(s) of %ld bytes in mailbox", messageCount_, totalSize_));
    return true;
}

// Sets the first message to look at. False when the session must log out.
bool Session::findFirstMessage() {
    messageIndex_ = 1;
    if (mailbox_.deleteAfterDownload) return true;
    int lastRead = 0;
    bool readable = client_.Last() == kPositive &&
                    std::sscanf(replyTail().c_str(), "%d", &lastRead) == 1 && lastRead >= 0;
    if (!readable) {
        // Without LAST the UIDL store alone tells which messages were queued before: start at
        // the first message and let it skip them. Without the store there is no safe start.
        if (useUidl_) {
            log(formatText("LAST command failed. Error-%s", replyLine().c_str()));
            return true;
        }
        fail("LAST command failed. Error-%s");
        return false;
    }
    report(formatText("%ld is the last read message in mailbox", static_cast<long>(lastRead)));
    messageIndex_ = static_cast<long>(lastRead) + 1;
    return true;
}

bool Session::storeFailed(const Status& failure) {
    report(formatText("Unable to update %s: %s; no further messages are taken from this mailbox",
                      failure.path().c_str(), failure.reason().c_str()));
    context_.downloadError = 1;
    return false;
}

bool Session::loadStores() {
    keys_ = stores_.forMailbox(index_);
    if (!keys_) return false;
    if (Status loaded = keys_->load(); !loaded.ok()) {
        keys_.reset();
        return storeFailed(loaded);
    }
    return true;
}

bool Session::remember(const PairIds& ids, bool recovered) {
    if (!ids.messageIdKey.empty() &&
        !(recovered && keys_->isDuplicateMessageId(ids.messageIdKey))) {
        if (Status stored = keys_->rememberMessageId(ids.messageIdKey); !stored.ok()) {
            return storeFailed(stored);
        }
    }
    if (!ids.uid.empty() && !(recovered && keys_->isDuplicateUidl(ids.uid))) {
        if (Status stored = keys_->rememberUidl(ids.uid); !stored.ok()) return storeFailed(stored);
    }
    return true;
}

bool Session::recover() {
    const QueueRecovery recovery(context_.workFolder, index_);
    const QueueRecovery::Result found = recovery.scan();
    for (const std::string& path : found.removed) {
        log(formatText("Removed incomplete queue file %s", path.c_str()));
    }
    for (const QueueRecovery::Result::Moved& file : found.moved) {
        log(formatText("Moved queue file %s to %s, where the rest of its pair is",
                       file.from.c_str(), file.to.c_str()));
    }
    for (const QueueRecovery::Result::Damaged& file : found.damaged) {
        // Its message was never deleted on the server: the session takes it again.
        log(
            formatText("Removed damaged queue file %s (%s); its message is taken again from the "
                       "server",
                       file.path.c_str(), file.why.c_str()));
    }
    if (!found.failure.ok()) return storeFailed(found.failure);
    for (const QueueRecovery::Pending& pair : found.pending) {
        PairIds ids = pair.ids;
        if (!useUidl_) ids.uid.clear();  // the switch file keeps the UIDL store untouched
        if (!remember(ids, true)) return false;
        recoveredPairs_.push_back(pair.baseName);  // its ids file goes once the stores are saved
        log(formatText("Stored the ids of queue file %s", pair.baseName.c_str()));
    }
    return true;
}

bool Session::readUidListing() {
    listedUids_.clear();
    if (command(VqPopClient::Request::Uidl()) != kPositive) {
        fail("LIST command failed. Error-%s");
        return false;
    }
    forEachListingLine([this](std::string_view text) {
        const std::string line(text);
        int number = 0;
        std::string uid(line.size() + 1, '\0');
        if (std::sscanf(line.c_str(), "%d %s", &number, uid.data()) == 2) {
            ++listedUids_[uid.c_str()];
            if (pipelining_) uidOf_[number] = uid.c_str();
        }
    });
    return true;
}

bool Session::serverPipelines() {
    if (client_.Capa() != kPositive) return false;
    return VqPopCapabilities::parse(AddressText::view(client_.MultiLineResponse()))
        .has("PIPELINING");
}

bool Session::readListings() {
    if (!pipelining_) return !useUidl_ || readUidListing();
    // One group: the listing of sizes is read once the UIDs' is; a group ends at a command that
    // does not go out.
    if (!useUidl_ || client_.SendAhead(VqPopClient::Request::Uidl())) {
        sendAheadForLaterStep(VqPopClient::Request::List());
    }
    if (useUidl_ && !readUidListing()) return false;
    readSizeListing();
    return true;
}

void Session::readSizeListing() {
    // Not a step of its own: without the listing each message's LIST gives its size.
    if (command(VqPopClient::Request::List()) != kPositive) return;
    forEachListingLine([this](std::string_view line) {
        int number = 0;
        const auto [last, error] = std::from_chars(line.data(), line.data() + line.size(), number);
        if (error == std::errc() && last != line.data()) sizeOf_[number] = listedSize(line, false);
    });
}

template <typename Visit>
void Session::forEachListingLine(Visit visit) const {
    const std::string_view listing = AddressText::view(client_.MultiLineResponse());
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        visit(listing.substr(start, std::min(end - start, kReplyCopyChars)));
        start = end + 1;
    }
}

const std::string* Session::listedUid(int number) const {
    const auto found = uidOf_.find(number);
    return found == uidOf_.end() ? nullptr : &found->second;
}

void Session::sendNextHeaderAhead(int number) {
    for (int next = number + 1; next <= messageCount_; ++next) {
        // A message whose UID alone marks it as queued before gets no TOP.
        const std::string* uid = useUidl_ ? listedUid(next) : nullptr;
        if (uid != nullptr && keys_->isDuplicateUidl(*uid)) {
            const auto listed = listedUids_.find(*uid);
            if (listed != listedUids_.end() && listed->second == 1) continue;
        }
        sendAheadForLaterStep(VqPopClient::Request::Top(next, kTopLines));
        return;
    }
}

void Session::sendAheadForLaterStep(const VqPopClient::Request& request) {
    if (client_.SendAhead(request)) ahead_ = request;
}

int Session::command(const VqPopClient::Request& request, long long expectedBytes) {
    if (client_.NextReplyIs(request)) {
        if (ahead_ == request) ahead_.reset();
        return client_.ReadReply(request, expectedBytes);
    }
    // After a failed read nothing is owed any more (the client forgot it).
    if (!ahead_ || !client_.NextReplyIs(*ahead_)) return client_.Exchange(request, expectedBytes);
    if (!client_.SendAhead(request) || !keepEarlyReply()) return 0;
    return client_.ReadReply(request, expectedBytes);
}

bool Session::keepEarlyReply() {
    // Not for the observer: the data it waits for is that of the command behind.
    LineObserver* observer = client_.SetObserver(nullptr);
    const int status = client_.ReadReply(*ahead_);
    client_.SetObserver(observer);
    if (status == 0) return false;
    early_ = EarlyReply{*ahead_, status, replyLine(), client_.MultiLineResponse()};
    ahead_.reset();
    return true;
}

std::optional<Session::EarlyReply> Session::takeEarlyReply(const VqPopClient::Request& request) {
    if (!early_ || !(early_->request == request)) return std::nullopt;
    return std::exchange(early_, std::nullopt);
}

Session::Next Session::deleteSkipped() {
    if (!mailbox_.deleteAfterDownload) return Next::Continue;
    if (command(VqPopClient::Request::Dele(static_cast<int>(messageIndex_))) != kPositive) {
        fail("DELE command failed. Error-%s");
        return Next::Logout;
    }
    return Next::Continue;
}

std::string Session::senderOf(VqHeaders& headers) const {
    if (headers.HasFrom()) {
        VqMailboxList& from = headers.From();
        if (from.NumMailboxes() > 0) {
            VqMailbox& first = from.MailboxAt(0);
            if (first.IsValid() && !first.LocalPart().empty() && !first.Domain().empty()) {
                return AddressText::address(first.LocalPart(), first.Domain());
            }
        }
    }
    return AddressText::upper(noSenderAddress);
}

Session::Next Session::downloadMessage() {
    MessageDownload m;
    m.number = static_cast<int>(messageIndex_);
    if (auto done = checkUidl(m)) return *done;
    if (auto done = readSize(m)) return *done;
    if (auto done = readHeader(m)) return *done;
    if (auto done = checkMessageId(m)) return *done;
    if (auto done = readBody(m)) return *done;
    if (auto done = queueMessage(m)) return *done;
    // The pair is queued whatever the stores say, so it may go from the server.
    const bool remembered = rememberQueued(m);
    const Next next = deleteQueued(m);
    // A publication that failed stays failed: the logout says so and undoes the deletions.
    if (!queue_.publishWhenDue().ok()) return Next::Logout;
    return remembered ? next : Next::Logout;
}

std::optional<Session::Next> Session::checkUidl(MessageDownload& m) {
    if (!useUidl_) return std::nullopt;
    if (const std::string* listed = listedUid(m.number)) {
        m.uid = *listed;
    } else {
        if (command(VqPopClient::Request::Uidl(m.number)) != kPositive) {
            fail("LIST command failed. Error-%s");
            return Next::Logout;
        }
        int number = 0;
        std::string line = replyLine();
        if (line.size() > kReplyCopyChars) line.resize(kReplyCopyChars);
        std::string text(line.size() + 1, '\0');
        if (std::sscanf(line.c_str(), "+OK %d %s", &number, text.data()) != 2) {
            fail("LIST command failed. Error-%s");
            return Next::Logout;
        }
        m.uid = text.c_str();
    }
    if (const auto listed = listedUids_.find(m.uid);
        listed != listedUids_.end() && listed->second > 1) {
        m.uidTrusted = false;
        log(formatText("UIDL-%s is given to %d messages; the Message-ID decides", m.uid.c_str(),
                       listed->second));
        return std::nullopt;
    }
    if (keys_->isDuplicateUidl(m.uid)) {
        report(formatText("Skipping duplicate message. UIDL-%s", m.uid.c_str()));
        return deleteSkipped();
    }
    return std::nullopt;
}

std::optional<Session::Next> Session::readSize(MessageDownload& m) {
    if (const auto listed = sizeOf_.find(m.number); listed != sizeOf_.end()) {
        m.size = listed->second;
        return std::nullopt;
    }
    if (command(VqPopClient::Request::List(m.number)) != kPositive) {
        fail("LIST command failed. Error-%s");
        return Next::Logout;
    }
    m.size = listedSize(replyLine());
    return std::nullopt;
}

std::optional<Session::Next> Session::readHeader(MessageDownload& m) {
    report(formatText("Downloading %s Message Header %ld of %ld", m.uid.c_str(), messageIndex_,
                      messageCount_));
    const VqPopClient::Request top = VqPopClient::Request::Top(m.number, kTopLines);
    int reply = 0;
    std::string statusLine;
    if (std::optional<EarlyReply> early = takeEarlyReply(top)) {
        reply = early->status;
        statusLine = std::move(early->statusLine);
        m.text = std::move(early->data);
    } else {
        reply = command(top);
        statusLine = replyLine();
        m.text = client_.MultiLineResponse();
    }
    if (auto next = checkDataBlock(reply, statusLine, static_cast<long long>(m.text.size()),
                                   "TOP command failed. Error-%s", "Blank Message Header")) {
        return next;
    }
    m.message = std::make_unique<VqMessage>(m.text);
    m.message->Parse();
    m.sender = senderOf(m.message->Headers());
    message_.emplace(context_.log, MessageActivity::Step::Download, server_, name_);
    report(formatText("Message From %s of %lld bytes", m.sender.c_str(),
                      static_cast<long long>(m.size)));
    return std::nullopt;
}

std::optional<Session::Next> Session::checkDataBlock(int reply, const std::string& statusLine,
                                                     long long size, const char* failure,
                                                     const char* blank) {
    if (reply != kPositive) {
        fail(failure, statusLine);
        return Next::Logout;
    }
    if (size == 0) {
        report(blank);
        context_.downloadError = 1;  // the message stays on the server
        return Next::Continue;
    }
    return std::nullopt;
}

std::optional<Session::Next> Session::checkMessageId(MessageDownload& m) {
    VqHeaders& headers = m.message->Headers();
    if (headers.HasMessageId()) {
        VqMsgId& id = headers.MessageId();
        m.key.assign(AddressText::view(id.LocalPart()));
        m.key.append(AddressText::view(id.Domain()));
        if (m.key.size() > kReplyCopyChars) m.key.resize(kReplyCopyChars);
    }
    if (keys_->isDuplicateMessageId(m.key)) {
        report(formatText("Skipping duplicate message. Id-%s", m.key.c_str()));
        return deleteSkipped();
    }
    return std::nullopt;
}

std::optional<Session::Next> Session::readBody(MessageDownload& m) {
    std::string outcome;
    if (!stores_.IsSenderAllowed(m.sender)) {
        m.warning = QueueWriter::Warning::RefusedSender;
        outcome = "Skipping message download due to unathurised sender";
    } else if (mailbox_.maxSize != 0 &&
               (m.size == kUnknownSize || m.size > std::int64_t{mailbox_.maxSize} * 1024)) {
        m.warning = QueueWriter::Warning::OverSizeLimit;
        outcome = "Skipping message download. Size more then specified limit";
    } else {
        report(formatText("Downloading Message Body %ld of %ld (Size-%lld bytes)", messageIndex_,
                          messageCount_, static_cast<long long>(m.size)));
        if (auto next = retrieveIntoPair(m)) return next;
        outcome = "Message Body downloaded";
    }
    report(outcome);
    return std::nullopt;
}

// Forwards each piece of a data block from the client to a StreamedMessage.
class PieceForwarder : public LineObserver {
public:
    PieceForwarder(VqPopClient& client, StreamedMessage& message)
        : client_(client), message_(message), previous_(client.SetObserver(this)) {}
    ~PieceForwarder() override { client_.SetObserver(previous_); }
    PieceForwarder(const PieceForwarder&) = delete;
    PieceForwarder& operator=(const PieceForwarder&) = delete;

    void Notify() override { message_.take(AddressText::view(client_.MultiLineResponse())); }

private:
    VqPopClient& client_;
    StreamedMessage& message_;
    LineObserver* previous_;
};

std::optional<Session::Next> Session::retrieveIntoPair(MessageDownload& m) {
    // The pair exists before the message arrives, so that its text goes straight to the disk.
    if (!beginPair(m)) return Next::Logout;
    m.pairBegun = true;
    if (Status begun = queue_.beginMessage(); !begun.ok()) {
        queue_.discardPair();
        report(formatText("Unable to create queue file %s", begun.path().c_str()));
        context_.downloadError = 1;  // the message stays on the server
        return Next::Logout;
    }
    StreamedMessage streamed([this](std::string_view piece) { queue_.writeMessage(piece); });
    const VqPopClient::Request retr = VqPopClient::Request::Retr(m.number);
    // Kept on the server: nothing else is sent for this message, so the next one's header may
    // come while this one arrives.
    if (pipelining_ && !mailbox_.deleteAfterDownload && client_.SendAhead(retr)) {
        sendNextHeaderAhead(m.number);
    }
    int reply = 0;
    {
        PieceForwarder forwarder(client_, streamed);
        reply = command(retr, m.size);
    }
    if (auto next = checkDataBlock(reply, replyLine(), streamed.size(),
                                   "RETR command failed. Error-%s", "Blank Message Body")) {
        queue_.discardPair();
        return next;
    }
    m.text.clear();     // the text is in the message file already
    m.message.reset();  // the header's parse goes before the received header is parsed
    m.message =
        std::make_unique<VqMessage>(VqString(streamed.header().data(), streamed.header().size()));
    m.message->Parse();
    return std::nullopt;
}

bool Session::beginPair(const MessageDownload& m) {
    if (Status begun = queue_.beginPair(m.sender); !begun.ok()) {
        report(formatText("Unable to create queue file %s", begun.path().c_str()));
        context_.downloadError = 1;  // the message stays on the server
        return false;
    }
    return true;
}

std::optional<Session::Next> Session::queueMessage(MessageDownload& m) {
    // A downloaded message's pair was begun before its text arrived.
    if (!m.pairBegun && !beginPair(m)) return Next::Logout;
    log("Extra log 1");
    m.distribution = DistributeRecipients(
        m.message->Headers(), mailbox_, context_.config, marker_,
        [this](std::string_view line) {
            // A recipient holding a control character is left out; a failed write shows when
            // the pair is finished.
            (void)queue_.addRecipient(line);
        },
        [this](std::string_view line) { log(line); });
    PairIds ids;
    if (useUidl_ && m.uidTrusted) ids.uid = m.uid;
    if (m.distribution.fromAddressHeaders) ids.messageIdKey = m.key;
    if (Status finished = queue_.finishPair(AddressText::view(m.text), m.warning, ids);
        !finished.ok()) {
        // No half pair stays behind; should even that fail, the upload finds no message file
        // and passes the recipient file over, and the next session removes it.
        queue_.discardPair();
        report(formatText("Unable to create queue file %s", finished.path().c_str()));
        context_.downloadError = 1;  // the message stays on the server
        return Next::Logout;
    }
    m.ids = std::move(ids);
    const std::string pair = WorkFolder::queueBaseName(index_, queue_.queueNumber());
    message_->setPair(pair);
    if (context_.road != nullptr) {
        context_.road->queued(RoadEntries::queued(
            m.message->Headers(),
            {pair, server_, name_, m.sender, m.size, m.warning, mailbox_.distributionMode},
            m.distribution));
    }
    m.message.reset();
    return std::nullopt;
}

bool Session::rememberQueued(const MessageDownload& m) {
    // The ids are remembered as soon as the pair exists, so that a failed DELE cannot queue the
    // message a second time. They reach the stores' files before QUIT; until then the pair's ids
    // file keeps them, so a session that ends before finds them in the next one's recovery.
    return remember(m.ids, false);
}

Session::Next Session::deleteQueued(const MessageDownload& m) {
    if (mailbox_.deleteAfterDownload) {
        report(formatText("Deleting Message %ld of %ld", messageIndex_, messageCount_));
        const VqPopClient::Request dele = VqPopClient::Request::Dele(m.number);
        // The next message's header goes with the deletion.
        if (pipelining_ && client_.SendAhead(dele)) sendNextHeaderAhead(m.number);
        if (command(dele) != kPositive) {
            fail("DELE command failed. Error-%s");
            return Next::Logout;
        }
    }
    report(formatText("Saved %s with %d Recipients from distribution list",
                      queue_.messageFile().c_str(), m.distribution.recipientCount));
    ++context_.outcome.queued;
    return Next::Continue;
}

bool Session::secureQueued() {
    if (queue_.flushToDisk().ok()) return true;
    log("Unable to flush queue files to disk; messages are kept on the server");
    context_.downloadError = 1;
    context_.outcome.syncFailed = true;
    // The stores are not written, and the pairs never published go with their ids files: their
    // messages stay on the server for the next session. A published pair's files were on the
    // disk before it took its name, so its ids file stays for the next session to store.
    queue_.discardUnpublished();
    return false;
}

void Session::saveStores() {
    if (!keys_) return;
    const Status saved = keys_->save(static_cast<std::size_t>(messageCount_));
    if (!saved.ok()) {
        // The ids files stay, so the next session stores the keys; until the stores can be
        // written it queues nothing more.
        storeFailed(saved);
        return;
    }
    (void)queue_.releaseIds();  // one left behind is found by the next session's recovery
    const QueueRecovery recovery(context_.workFolder, index_);
    for (const std::string& pair : recoveredPairs_) (void)recovery.release(pair);
}

void Session::logout() {
    // QUIT is when the server really deletes: the queue files must be safe on the disk first,
    // and then the stores, which must never hold the key of a pair the disk lacks. When the
    // queue files cannot be made safe, the deletions are undone.
    if (secureQueued()) {
        saveStores();
    } else if (command(VqPopClient::Request::Rset()) != kPositive) {
        // Without RSET a QUIT would delete them all the same: the connection is dropped.
        fail("RSET command failed. Error-%s");
        closeIfOpen();
        return;
    }
    CutPoint::reach("stores-saved");
    report("Logout from mailbox");
    if (command(VqPopClient::Request::Quit()) != kPositive) {
        fail("QUIT command failed. Error-%s");
    }
    CutPoint::reach("after-quit");
    if (client_.IsOpen()) {
        report(formatText("Closed connection to %s", server_.c_str()));
        client_.Close();
    }
}

void Session::downloadMessages() {
    const int limit = context_.settings.messagesPerCheck;
    for (; messageIndex_ <= messageCount_; ++messageIndex_) {
        if (!context_.running) {
            report("Aborting downloading on user request");
            break;
        }
        // Not an error: the rest is fetched at the next check.
        if (limit > 0 && context_.outcome.queued >= limit) {
            report(
                formatText("Stopping after %d queued messages, this mailbox's limit for one "
                           "check; the others wait on the server",
                           limit));
            break;
        }
        const Next next = downloadMessage();
        if (message_) {
            message_->recordLines(context_.road);
            message_.reset();
        }
        if (next == Next::Logout) break;
    }
}

void Session::run() {
    context_.display.setTooltip(formatText("Downloading from %s", name_.c_str()));
    if (!prepareSignIn()) return;
    ActiveConnection::Attachment attachment(context_.connection, client_);
    if (!connect()) return;
    marker_ = domainMarker(context_.config, mailbox_);
    if (!login() || !readMailboxSize()) return;
    useUidl_ = !stores_.isUidlDisabled();
    if (loadStores() && recover() && messageCount_ > 0) {
        pipelining_ = context_.pipelining && serverPipelines();
        if (findFirstMessage() && readListings()) downloadMessages();
    }
    logout();
}

}  // namespace

void DownloadMailbox(DownloadContext& context, int mailboxIndex) {
    if (mailboxIndex < 0 || static_cast<std::size_t>(mailboxIndex) >= ConfigRecord::kSlots) return;
    Session session(context, mailboxIndex);
    session.run();
}
