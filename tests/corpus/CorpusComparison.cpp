/*
 * Compares the facts our model and Python found in one message, field by field: the From, To and
 * Cc lists, the message id, the date, and the mailboxes of each Received field by number. Each
 * disagreement becomes a FieldDifference that holds both values as printable text and points at
 * both fact sets, so those sets must outlive the returned list.
 */
#include "tests/corpus/CorpusComparison.h"

#include <cstdio>

namespace {

// Two mailboxes print as "[a @ d, b @ e]"; a separator goes in only once something follows the
// opening bracket.
std::string Show(const std::vector<FactMailbox>& list) {
    std::string out = "[";
    for (const FactMailbox& m : list) {
        if (out.size() > 1) out += ", ";
        out += CorpusComparison::Printable(m.local) + " @ " + CorpusComparison::Printable(m.domain);
    }
    return out + "]";
}

// Dates are shown and compared by UTC instant only, so the same instant written with two different
// zones counts as agreement.
std::string ShowDate(const MessageFacts& f) {
    if (!f.dateParsed) return "not a date";
    return std::to_string(f.dateUtc);
}

// The field text comes from our side's input map and is empty when the field is absent.
std::string Input(const MessageFacts& ours, const std::string& field) {
    const auto it = ours.input.find(field);
    return it == ours.input.end() ? std::string() : it->second;
}

}  // namespace

std::string CorpusComparison::Printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A carriage return becomes "\x0D". Bytes of 0x80 and above pass through unchanged.
        if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<FieldDifference> CorpusComparison::Compare(const std::string& file,
                                                       const MessageFacts& ours,
                                                       const MessageFacts& python) {
    std::vector<FieldDifference> found;
    auto add = [&](const std::string& field, const std::string& input, std::string o, std::string p,
                   int receivedNumber = 0) {
        found.push_back(
            {file, field, receivedNumber, input, std::move(o), std::move(p), &ours, &python});
    };
    // A table of member pointers lets one loop compare the three address lists.
    const struct {
        const char* field;
        const std::vector<FactMailbox> MessageFacts::*list;
    } lists[] = {
        {"from", &MessageFacts::from}, {"to", &MessageFacts::to}, {"cc", &MessageFacts::cc}};
    for (const auto& l : lists)
        if (ours.*l.list != python.*l.list)
            add(l.field, Input(ours, l.field), Show(ours.*l.list), Show(python.*l.list));

    if (ours.hasMessageId != python.hasMessageId || ours.messageId != python.messageId)
        add("message-id", Input(ours, "message-id"),
            ours.hasMessageId ? Show({ours.messageId}) : "none",
            python.hasMessageId ? Show({python.messageId}) : "none");

    // The UTC instants are compared only when both sides parsed the date, because dateParsed must
    // already be equal at that point.
    if (ours.hasDate != python.hasDate || ours.dateParsed != python.dateParsed ||
        (ours.dateParsed && ours.dateUtc != python.dateUtc))
        add("date", Input(ours, "date"), ShowDate(ours), ShowDate(python));

    const int received = static_cast<int>(ours.receivedInput.size());
    // Received fields are numbered from 1 in the order of our input; ReceivedFor(n) gives the
    // mailboxes of field n.
    for (int n = 1; n <= received; ++n) {
        const std::vector<FactMailbox> o = ours.ReceivedFor(n), p = python.ReceivedFor(n);
        if (o != p) add("received-for", ours.receivedInput[n - 1], Show(o), Show(p), n);
    }
    // A Python entry whose number exceeds our count of Received fields is reported on its own
    // line, with an empty input.
    for (const FactReceivedFor& r : python.receivedFor)
        if (r.number > received)
            add("received-for", "", "(no such Received field)", Show({r.mailbox}), r.number);
    return found;
}
