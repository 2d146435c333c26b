#include "engine/flow/SmtpUpload.h"

#include "platform/CutPoint.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/flow/ActiveConnection.h"
#include "engine/flow/ConnectionFailureHint.h"
#include "engine/flow/GreetingWait.h"
#include "engine/flow/TlsPorts.h"
#include "engine/flow/UploadContext.h"
#include "engine/log/ActivityDisplay.h"
#include "engine/log/ActivityLog.h"
#include "engine/log/MessageActivity.h"
#include "engine/log/RoadRecorder.h"
#include "engine/spool/FiledMoves.h"
#include "engine/spool/MessagePayload.h"
#include "engine/spool/QueueReader.h"
#include "engine/spool/Spool.h"
#include "engine/spool/WaitingPairs.h"
#include "engine/text/AddressText.h"
#include "engine/text/FormatText.h"
#include "protocol/VqSmtpClient.h"

namespace {

// How a reply code leaves the pair.
enum class Verdict { Accepted, NotYet, Refused };

// What a step's reply must be for the transaction to go on.
enum class Expected {
    Positive,   // any positive reply (1xx to 3xx, as the server may send an odd 1xx)
    StartData,  // 354 to DATA, and nothing else: only then is the text data to the server
    Delivered,  // 2xx after the data: only then has the server taken the message (RFC 5321)
};

// A 5xx refuses the pair for good; a 4xx, a reply the step did not ask for or none leaves it for
// a later pass.
Verdict verdictOf(const VqSmtpClient& client, int code, Expected expected) {
    switch (expected) {
        case Expected::Positive:
            if (code >= 1 && code <= 399) return Verdict::Accepted;
            break;
        case Expected::StartData:
            if (code == 354) return Verdict::Accepted;
            break;
        case Expected::Delivered:
            if (code >= 200 && code <= 299) return Verdict::Accepted;
            break;
    }
    if (code >= 500 && code <= 599) return Verdict::Refused;
    // No reply: the connection was lost or timed out; try again later. An argument the client
    // refused to send (it holds CR, LF or NUL) will never go out: refuse it for good.
    if (code == 0 && client.ErrorCode() == kErrorBadParameter) return Verdict::Refused;
    return Verdict::NotYet;
}

class PairUpload {
public:
    PairUpload(UploadContext& context, std::string baseName)
        : context_(context),
          baseName_(std::move(baseName)),
          activity_(context.log, MessageActivity::Step::Delivery, context.smtpServer, "",
                    baseName_) {}

    void run();

private:
    void report(const std::string& text) {
        lastStep_ = text;
        show(text);
        log(text);
    }
    void show(const std::string& text) {
        context_.display.setStatusText(ActivityDisplay::StatusLine::Smtp, text);
    }
    void log(const std::string& text) { activity_.write(text); }
    // A failure without a reply gets its reason on a line of its own, as a TLS failure does.
    void logConnectionReason() {
        const std::string reason = client_.connectionFailureReason();
        if (!reason.empty()) log(formatText("Connection error: %s", reason.c_str()));
    }
    std::string path(WorkFolder::Folder folder, WorkFolder::QueueFile kind) const {
        return context_.workFolder.queueFile(folder, baseName_, kind);
    }
    // Runs one step; false (after reporting `failure` and noting the verdict) unless accepted.
    bool step(int code, const std::string& failure, Expected expected = Expected::Positive) {
        lastCode_ = code;
        replies_.push_back({lastStep_, code,
                            code == 0 ? client_.connectionFailureReason()
                                      : std::string(AddressText::view(client_.Response()))});
        verdict_ = verdictOf(client_, code, expected);
        // A reply to no command: every later one would be taken for the reply of the command
        // before it, and the pair filed on another's. The pair waits for the next pass.
        if (code != 0 && client_.UnsolicitedBytes() > 0) {
            verdict_ = Verdict::NotYet;
            report(
                formatText("%s: the server sent a reply to no command; the mail is left for "
                           "the next attempt",
                           failure.c_str()));
            return false;
        }
        if (verdict_ == Verdict::Accepted) return true;
        report(failure);
        if (code == 0) logConnectionReason();
        return false;
    }
    bool isRegularFile(const std::string& path) const {
        FileSystem::FileInfo info;
        return context_.workFolder.fileSystem().stat(path, FileSystem::Links::Follow, info).ok() &&
               info.kind == FileSystem::Kind::Regular;
    }
    bool transaction(MessagePayload& payload);
    // With pipelining: MAIL FROM, the RCPT TOs and, `withData`, DATA, without waiting for their
    // replies. The group ends at a command that does not go out: its step sends it again.
    void sendEnvelopeAhead(const QueueReader::Recipients& recipients, bool withData);
    // The code of a step's command: its reply read when it went out with the envelope, or else
    // the command sent and its reply read now.
    int command(const VqSmtpClient::Request& request);
    // Sends the message and reads its reply; `withQuit`, QUIT goes along, its reply read by quit.
    int sendMessage(MessagePayload& payload, bool withQuit);
    // The code of QUIT's reply, read after those of the envelope that no step read (one failed
    // first), so that it is not taken for one of theirs; 0 when one of them did not come.
    int closeSession();
    void file();
    void recordRoad() const;
    void keepFromLaterPasses(const std::string& rcvMessage, WorkFolder::Folder target, bool saved);
    void quit();

    UploadContext& context_;
    const std::string baseName_;
    MessageActivity activity_;  // every line of the pass over this pair is a step of it
    VqSmtpClient client_;
    int lastCode_ = 0;
    Verdict verdict_ = Verdict::NotYet;
    std::vector<VqSmtpClient::Request> envelope_;  // the envelope's commands that went out ahead
    bool quitSent_ = false;                        // with the message, its reply still to be read
    std::string lastStep_;                         // the last step reported, to go with its reply
    std::vector<RoadReply> replies_;               // for the road journal
};

void PairUpload::recordRoad() const {
    if (context_.road == nullptr) return;
    const char* outcome = verdict_ == Verdict::Accepted  ? "delivered"
                          : verdict_ == Verdict::Refused ? "failed"
                                                         : "waiting";
    context_.road->delivered({baseName_, context_.smtpServer, outcome, replies_});
}

bool PairUpload::transaction(MessagePayload& payload) {
    report("Hello ");
    int greeted = client_.Ehlo();
    // A server that does not know EHLO refuses it with 5xx and stays as it was (RFC 5321 section
    // 4.1.4): greet it the old way before judging the pair.
    if (greeted >= 500 && greeted <= 599) greeted = client_.Helo();
    if (!step(greeted, "HELO command failed")) return false;

    const std::string recipientPath =
        path(WorkFolder::Folder::Rcv, WorkFolder::QueueFile::Recipients);
    std::optional<QueueReader::Recipients> recipients =
        QueueReader::readRecipients(context_.workFolder.fileSystem(), recipientPath);
    if (!recipients) {
        report(formatText("Unable to open %s", recipientPath.c_str()));
        verdict_ = Verdict::NotYet;
        return false;
    }
    // With PIPELINING the envelope goes out in one group, and each reply is read where the
    // steps would send its command, so the replies are judged one by one with the same texts;
    // those left unread when one fails are read before QUIT's.
    const bool grouped = client_.ReplyOffers("PIPELINING");
    // DATA joins the group only for one recipient at most: a server answers DATA with a failure
    // when no recipient was accepted (RFC 2920 section 3.1), but with several, one refused
    // recipient would not stop it from starting the data.
    const bool dataInGroup = grouped && recipients->addresses.size() <= 1;
    if (grouped) sendEnvelopeAhead(*recipients, dataInGroup);
    report(formatText("MAIL FROM:<%s>", recipients->sender.c_str()));
    if (!step(command(VqSmtpClient::Request::MailFrom(recipients->sender)),
              "MAIL FROM command failed")) {
        return false;
    }
    for (const std::string& recipient : recipients->addresses) {
        report(formatText("RCPT TO:<%s>", recipient.c_str()));
        if (!step(command(VqSmtpClient::Request::RcptTo(recipient)), "RCPT TO command failed")) {
            return false;
        }
    }
    report("DATA");
    if (!step(command(VqSmtpClient::Request::Data()), "DATA command failed", Expected::StartData)) {
        return false;
    }

    report(formatText("Sending Data %lld bytes", static_cast<long long>(payload.size())));
    const int code = sendMessage(payload, grouped);
    return step(code, formatText("Send Data failed. Error %d", code), Expected::Delivered);
}

void PairUpload::sendEnvelopeAhead(const QueueReader::Recipients& recipients, bool withData) {
    std::vector<VqSmtpClient::Request> group = {VqSmtpClient::Request::MailFrom(recipients.sender)};
    for (const std::string& recipient : recipients.addresses) {
        group.push_back(VqSmtpClient::Request::RcptTo(recipient));
    }
    if (withData) group.push_back(VqSmtpClient::Request::Data());
    for (VqSmtpClient::Request& request : group) {
        if (!client_.SendAhead(request)) break;
        envelope_.push_back(std::move(request));
    }
}

int PairUpload::command(const VqSmtpClient::Request& request) {
    return client_.NextReplyIs(request) ? client_.ReadReply(request) : client_.Exchange(request);
}

int PairUpload::sendMessage(MessagePayload& payload, bool withQuit) {
    const auto next = [&payload] { return payload.next(); };
    if (!withQuit) return client_.SendData(next);
    // QUIT follows the message whatever its reply: it goes with it (RFC 2920 section 3.1: a
    // message may begin a group). When it does not go out, closeSession sends it.
    if (!client_.SendDataAhead(next)) return 0;
    quitSent_ = client_.SendAhead(VqSmtpClient::Request::Quit());
    return client_.ReadReply(VqSmtpClient::Request::EndOfData());
}

int PairUpload::closeSession() {
    for (const VqSmtpClient::Request& request : envelope_) {
        if (!client_.NextReplyIs(request)) continue;
        const int code = client_.ReadReply(request);
        if (code == 0) return 0;
        // DATA went out with the envelope and the server began the data although the
        // transaction failed before it (every recipient refused, RFC 2920 section 3.1): an empty
        // message ends it, or QUIT would be taken as its text.
        if (request == VqSmtpClient::Request::Data() && code == 354 &&
            client_.SendData([] { return std::string_view(); }) == 0) {
            return 0;
        }
    }
    const VqSmtpClient::Request quit = VqSmtpClient::Request::Quit();
    if (!quitSent_) return client_.Exchange(quit);
    // A QUIT that went out is not sent again, even when the message's reply never came (the
    // client then owes it no more).
    return client_.NextReplyIs(quit) ? client_.ReadReply(quit) : 0;
}

void PairUpload::file() {
    const std::string rcvMessage = path(WorkFolder::Folder::Rcv, WorkFolder::QueueFile::Message);
    if (verdict_ == Verdict::NotYet) {
        report(formatText("Mail left in file %s for the next attempt.Error %d", rcvMessage.c_str(),
                          lastCode_));
        return;
    }
    const WorkFolder::Folder target =
        verdict_ == Verdict::Accepted ? WorkFolder::Folder::Xmt : WorkFolder::Folder::Failed;
    const std::string targetMessage = path(target, WorkFolder::QueueFile::Message);
    if (verdict_ == Verdict::Accepted) CutPoint::reach("smtp-accepted");
    const Status moved = Spool(context_.workFolder).movePair(baseName_, target);
    if (verdict_ == Verdict::Accepted) CutPoint::reach("moved-to-xmt");
    ++(verdict_ == Verdict::Accepted ? context_.outcome.delivered : context_.outcome.failed);
    // The message file goes first: when only the recipient file stayed behind, the mail is saved.
    const bool saved = moved.ok() || !isRegularFile(rcvMessage);
    if (verdict_ == Verdict::Accepted) {
        report(formatText(saved ? "Mail saved in file %s" : "Unable to save mail in file %s",
                          targetMessage.c_str()));
    } else {
        report(formatText(
            saved ? "Mail saved in file %s.Error %d" : "Unable to save mail in file %s.Error %d",
            targetMessage.c_str(), lastCode_));
    }
    if (moved.ok()) return;
    ++context_.uploadErrors;
    log(formatText("Move error: %s", moved.toString().c_str()));
    keepFromLaterPasses(rcvMessage, target, saved);
}

// A pair the server has judged must never reach it again, although its files (or the recipient
// file alone) stay in RCV: they are renamed within RCV to names no pass takes or, when even that
// fails, skipped by this process.
void PairUpload::keepFromLaterPasses(const std::string& rcvMessage, WorkFolder::Folder target,
                                     bool saved) {
    const Status marked = Spool(context_.workFolder).markPairFiled(baseName_, target);
    if (saved) return;
    if (marked.ok()) {
        const std::string markedMessage = rcvMessage + std::string(Spool::filedMark(target));
        report(formatText("Mail left in file %s; it is not sent again", markedMessage.c_str()));
        return;
    }
    const std::string mark(Spool::filedMark(target).substr(1));  // "sent" or "failed"
    log(formatText("Unable to mark file %s as %s: %s", rcvMessage.c_str(), mark.c_str(),
                   marked.toString().c_str()));
    skipWaitingPair(context_.workFolder, baseName_ + ".rcv");
    report(formatText("Mail left in file %s; it is not sent again while the gateway runs",
                      rcvMessage.c_str()));
}

void PairUpload::quit() {
    report("Bye server");
    if (closeSession() == 0) {
        report(formatText("QUIT command failed. Error %d", 0));
        logConnectionReason();
    }
    if (client_.IsOpen()) {
        report("Closed connection");
        client_.Close();
    }
}

void PairUpload::run() {
    const std::string messagePath = path(WorkFolder::Folder::Rcv, WorkFolder::QueueFile::Message);
    const std::string found = formatText("File %s found", baseName_.c_str());
    show(found);
    std::optional<MessagePayload> payload =
        MessagePayload::open(context_.workFolder.fileSystem(), messagePath);
    if (!payload) {
        report(formatText("Unable to open %s", messagePath.c_str()));
        return;
    }
    if (payload->size() == 0) {
        report(formatText("Blank file %s", messagePath.c_str()));
        return;
    }
    log(found);
    report(formatText("Opening connection to %s", context_.smtpServer.c_str()));

    ActiveConnection::Attachment attachment(context_.connection, client_);
    const VqTimeLimits limits =
        GreetingWait::limitsFor(context_.timeLimits, context_.smtpPort == TlsPorts::kSubmissions,
                                VqTimeLimits::kSmtpGreetingMilliseconds);
    client_.setTimeLimits(limits);
    client_.setSlowGreetingNotice([this, limits] {
        log(GreetingWait::stillWaiting(context_.smtpServer, limits,
                                       "give the office SMTP server's plain port (usually 25)"));
    });
    const int greeting =
        client_.Open(context_.smtpHost.c_str(), static_cast<uint16_t>(context_.smtpPort), nullptr);
    if (greeting < 1 || greeting > 499) {
        report(formatText("Unable to open connection.Error -%d", greeting));
        const std::string reason = client_.connectionFailureReason();
        context_.outcome.unreachable = reason.empty() ? formatText("Error -%d", greeting) : reason;
        if (greeting == 0) logConnectionReason();
        const std::string hint = ConnectionFailureHint::forSmtpServer(client_, context_.smtpPort);
        if (!hint.empty()) log(hint);
        if (client_.IsOpen()) client_.Close();
        return;
    }
    if (greeting >= 400) {
        // The server is there but busy: nothing is sent, the pair waits.
        report(formatText("Unable to open connection.Error -%d", greeting));
        quit();
        return;
    }
    context_.outcome.unreachable.clear();
    transaction(*payload);
    recordRoad();
    file();
    quit();
    activity_.recordLines(context_.road);
}

}  // namespace

void UploadQueuePair(UploadContext& context, std::string fileName) {
    std::size_t cut = fileName.find(".rcv");
    if (cut == std::string::npos) cut = fileName.find(".RCV");
    if (cut != std::string::npos) fileName.resize(cut);
    PairUpload(context, std::move(fileName)).run();
}

int UploadSpool(UploadContext& context) {
    int found = 0;
    FiledMoves moves(context.workFolder);
    const auto makeDurable = [&](Status synced) {
        if (synced.ok()) return;
        ++context.uploadErrors;
        context.log.WriteSmtpLog(
            "SMTP", context.smtpServer, "",
            formatText("Unable to make the filed mails durable: %s; should the power fail now, "
                       "they may be sent again",
                       synced.toString().c_str()));
    };
    forEachWaitingPair(context.workFolder, [&](const std::string& name) {
        ++found;
        const int delivered = context.outcome.delivered;
        const int failed = context.outcome.failed;
        UploadQueuePair(context, name.substr(0, 259));
        if (context.outcome.delivered != delivered) moves.moved(WorkFolder::Folder::Xmt);
        if (context.outcome.failed != failed) moves.moved(WorkFolder::Folder::Failed);
        makeDurable(moves.syncWhenDue());
        return context.running != 0;
    });
    makeDurable(moves.sync());
    return found;
}
