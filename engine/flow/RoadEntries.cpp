/*
 * Builds the road journal's record of one queued message. The session's own fields are copied as
 * they stand, and Date, Subject and Message-ID are read from the header. A size warning becomes
 * the skip label, and the distribution mode becomes its label.
 */
#include "engine/flow/RoadEntries.h"

#include "engine/config/DistributionMode.h"
#include "engine/text/AddressText.h"
#include "message/VqField.h"
#include "message/VqHeaders.h"

namespace {

// Far more than any real Date, Subject or Message-ID; a longer one is cut in the journal.
constexpr std::size_t kFieldLimit = 998;

// A field's body as written, unfolded and trimmed; empty when the message has no such field.
std::string fieldText(VqHeaders& headers, const char* name) {
    VqField* field = headers.FindField(name);
    if (field == nullptr) return {};
    std::string text;
    // CR and LF are dropped, which joins folded lines, and tabs become spaces; the limit is
    // checked after each append, so at most kFieldLimit characters are kept.
    for (char c : AddressText::view(field->FieldBodyStr())) {
        if (c == '\r' || c == '\n') continue;
        text.push_back(c == '\t' ? ' ' : c);
        if (text.size() >= kFieldLimit) break;
    }
    // A body of spaces only gives an empty text; "  Hi  " gives first 2 and last 3, so substr(2,
    // 2) is "Hi".
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string withoutBrackets(std::string id) {
    // One pair of brackets is removed only when both ends carry one: "<a@b>" gives "a@b", while
    // "<a@b" or a lone "<" is returned unchanged.
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') return id.substr(1, id.size() - 2);
    return id;
}

}  // namespace

RoadQueued RoadEntries::queued(VqHeaders& headers, const QueuedMessage& message,
                               const DistributionResult& distribution) {
    RoadQueued q;
    q.pair = message.pair;
    q.server = message.server;
    q.mailbox = message.mailbox;
    q.messageId = withoutBrackets(fieldText(headers, "Message-ID"));
    q.sender = message.sender;
    q.date = fieldText(headers, "Date");
    q.subject = fieldText(headers, "Subject");
    q.size = message.size;
    // With no warning, skipped is left as constructed.
    switch (message.warning) {
        case QueueWriter::Warning::None:
            break;
        case QueueWriter::Warning::RefusedSender:
            q.skipped = "refused sender";
            break;
        case QueueWriter::Warning::OverSizeLimit:
            q.skipped = "over size limit";
            break;
    }
    q.mode = std::string(distributionModeLabel(message.distributionMode));
    q.recipients = distribution.chosen;
    return q;
}
