#include "tests/corpus/AllowedDifferences.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

using D = FieldDifference;

bool IsDate(const D& d) {
    return d.field == "date" && d.oursFacts && d.pythonFacts;
}

// The date text without a trailing comment and trailing white space.
std::string_view DateWithoutComment(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (!text.empty() && text.back() == ')') {
        const size_t open = text.rfind('(');
        if (open != std::string_view::npos) text = text.substr(0, open);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string_view LastWord(std::string_view text) {
    const size_t space = text.find_last_of(" \t\r\n");
    return space == std::string_view::npos ? text : text.substr(space + 1);
}

// RFC 822 section 5.1: a zone is a name or a sign with four digits. Our date rule takes no
// guess where none of them stands; Python's parsedate_tz then assumes +0000.
bool DateWithoutZone(const D& d) {
    return IsDate(d) && !d.oursFacts->dateParsed && d.pythonFacts->dateParsed &&
           !d.pythonFacts->dateHasZone;
}

// "0530" or "01800": digits without a sign are no zone for us; Python applies them.
bool DateZoneWithoutSign(const D& d) {
    if (!IsDate(d) || d.oursFacts->dateParsed || !d.pythonFacts->dateParsed) return false;
    const std::string_view zone = LastWord(DateWithoutComment(d.input));
    if (zone.size() != 4 && zone.size() != 5) return false;
    for (const char c : zone)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Python ignores a zone it does not know and takes +0000; we read one, so the two results
// differ by exactly our zone.
bool PythonIgnoredOurZone(const D& d) {
    return IsDate(d) && d.oursFacts->dateParsed && d.pythonFacts->dateParsed &&
           !d.pythonFacts->dateHasZone &&
           d.oursFacts->dateUtc + d.oursFacts->dateZone * 60LL == d.pythonFacts->dateUtc;
}

// "+-0500": we take the first sign and the four digits after it.
bool DateZoneWithTwoSigns(const D& d) {
    return PythonIgnoredOurZone(d) &&
           (d.input.find("+-") != std::string::npos || d.input.find("-+") != std::string::npos);
}

// "Eastern Daylight Time", "AM": a capital letter that starts no zone name is an RFC 822
// military zone for us (E is -5 hours, A is -1 hour).
bool DateWordReadAsMilitaryZone(const D& d) {
    if (!PythonIgnoredOurZone(d) || d.oursFacts->dateZone % 60 != 0 ||
        d.oursFacts->dateZone < -720 || d.oursFacts->dateZone > 720)
        return false;
    // The zone is the word after the time: it must start with a capital letter.
    const std::string_view text = DateWithoutComment(d.input);
    size_t pos = text.rfind(':');
    if (pos == std::string_view::npos) return false;
    for (++pos; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    }
    for (; pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])); ++pos) {
    }
    return pos < text.size() && text[pos] >= 'A' && text[pos] <= 'Z';
}

bool IsAddressField(const D& d) {
    return (d.field == "from" || d.field == "to" || d.field == "cc" || d.field == "received-for") &&
           d.oursFacts && d.pythonFacts;
}

std::vector<FactMailbox> Ours(const D& d) {
    return d.oursFacts->Mailboxes(d.field, d.receivedNumber);
}
std::vector<FactMailbox> Python(const D& d) {
    return d.pythonFacts->Mailboxes(d.field, d.receivedNumber);
}

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

// Whether `part` is `whole` with some elements left out, the rest in order.
bool IsSubsequence(const std::vector<FactMailbox>& part, const std::vector<FactMailbox>& whole) {
    size_t i = 0;
    for (const FactMailbox& m : whole)
        if (i < part.size() && part[i] == m) ++i;
    return i == part.size();
}

// "<Undisclosed Recipients@d>": the words of a local part are joined as they come (RFC 822
// local-part = word *("." word) has no blanks); Python keeps a blank between them.
bool LocalPartWordsJoined(const D& d) {
    if (!IsAddressField(d)) return false;
    const std::vector<FactMailbox> ours = Ours(d), python = Python(d);
    if (ours.size() != python.size()) return false;
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i].domain != python[i].domain || ours[i].local != WithoutBlanks(python[i].local))
            return false;
    return true;
}

// "<Undisclosed-Recipient:;@d>", "<C:`x@d>": inside angle brackets a ':' or ';' that starts no
// route is skipped and the words around it joined; Python reads a route or gives up.
bool StraySpecialInsideBrackets(const D& d) {
    if (!IsAddressField(d)) return false;
    const std::vector<FactMailbox> ours = Ours(d);
    const size_t open = d.input.find('<');
    const size_t close = d.input.find('>', open);
    if (open == std::string::npos || close == std::string::npos) return false;
    const std::string inside = d.input.substr(open + 1, close - open - 1);
    if (inside.empty() || inside[0] == '@' || inside.find_first_of(":;") == std::string::npos)
        return false;
    std::string cleaned;
    for (const char c : WithoutBlanks(inside))
        if (c != ':' && c != ';') cleaned += c;
    const size_t at = cleaned.rfind('@');
    if (at == std::string::npos) return false;
    const FactMailbox expected{cleaned.substr(0, at), cleaned.substr(at + 1)};
    return ours.size() == 1 && ours[0] == expected;
}

// "<....@d>", "<.0.@d>": RFC 822 has no local part starting with '.'. Right after '<' we skip
// the dots; when nothing follows them the '@' opens a source route and no mailbox results.
bool LocalPartStartingWithDot(const D& d) {
    if (!IsAddressField(d)) return false;
    std::vector<FactMailbox> python = Python(d);
    const std::vector<FactMailbox> ours = Ours(d);
    bool changed = false;
    for (FactMailbox& m : python) {
        if (!m.local.starts_with('.')) continue;
        m.local.erase(0, m.local.find_first_not_of('.'));
        changed = true;
    }
    std::erase_if(python, [](const FactMailbox& m) { return m.local.empty(); });
    return changed && python == ours;
}

// "A <a@d> B <b@d>" without a comma: after '>' only comments count, so the element gives its
// first mailbox; Python starts a new address.
bool MailboxesWithoutComma(const D& d) {
    if (!IsAddressField(d)) return false;
    const std::vector<FactMailbox> ours = Ours(d), python = Python(d);
    if (ours.size() >= python.size() || !IsSubsequence(ours, python)) return false;
    for (size_t gt = d.input.find('>'); gt != std::string::npos; gt = d.input.find('>', gt + 1)) {
        const size_t next = d.input.find_first_not_of(" \t\r\n", gt + 1);
        if (next != std::string::npos && d.input[next] != ',' && d.input[next] != '(') return true;
    }
    return false;
}

// "a@b <c@d>", "\"x@y\"@d: <c@d>": a bracketed address after a bare one in the same element is
// the mailbox (the bare words before it are its display name); Python reads two addresses.
bool BareAddressBeforeBrackets(const D& d) {
    if (!IsAddressField(d)) return false;
    const std::vector<FactMailbox> ours = Ours(d), python = Python(d);
    if (ours.size() >= python.size() || !IsSubsequence(ours, python)) return false;
    for (size_t lt = d.input.find('<'); lt != std::string::npos; lt = d.input.find('<', lt + 1)) {
        const size_t comma = d.input.rfind(',', lt);
        const size_t from = comma == std::string::npos ? 0 : comma + 1;
        if (d.input.find('@', from) < lt) return true;
    }
    return false;
}

// Whether `domain` is the text of `input` right after one of its '@', read with at least one
// further '@' left out.
bool DomainRunsOverAnotherAt(const std::string& input, const std::string& domain) {
    for (size_t at = input.find('@'); at != std::string::npos; at = input.find('@', at + 1)) {
        size_t i = 0;
        bool skipped = false;
        for (size_t pos = at + 1; pos < input.size() && i < domain.size(); ++pos) {
            if (input[pos] == '@' && i > 0) {
                skipped = true;
            } else if (input[pos] == domain[i]) {
                ++i;
            } else {
                break;
            }
        }
        if (i == domain.size() && skipped) return true;
    }
    return false;
}

// "a@b@c.com", "<Postmaster\@example.com@xxx.com>": after the '@' every further word goes into
// the domain, a second '@' included; Python gives no address for such an element.
bool SecondAtSignInDomain(const D& d) {
    if (!IsAddressField(d)) return false;
    const std::vector<FactMailbox> ours = Ours(d), python = Python(d);
    if (ours.size() <= python.size() || !IsSubsequence(python, ours)) return false;
    for (const FactMailbox& m : ours)
        if (std::find(python.begin(), python.end(), m) == python.end() &&
            !DomainRunsOverAnotherAt(d.input, m.domain))
            return false;
    return true;
}

bool IsMessageId(const D& d) {
    return d.field == "message-id" && d.oursFacts && d.pythonFacts;
}

// "id@host" without angle brackets: an id is what stands between '<' and '>'.
bool MessageIdWithoutBrackets(const D& d) {
    return IsMessageId(d) && !d.oursFacts->hasMessageId && d.input.find('<') == std::string::npos;
}

// Whether the bytes of `part` appear in `whole` in order (nothing invented).
bool BytesInOrder(const std::string& part, const std::string& whole) {
    size_t i = 0;
    for (const char c : whole)
        if (i < part.size() && part[i] == c) ++i;
    return i == part.size();
}

// "<Mail2L:2122738:fork@d>", "<x@host (comment) by relay>": we read up to the '>', skipping
// what an id may not hold (specials, blanks, comments) and joining the words around it; Python
// refuses such an id or stops at the first of them.
bool MessageIdStrayCharactersSkipped(const D& d) {
    if (!IsMessageId(d) || !d.oursFacts->hasMessageId) return false;
    const FactMailbox& ours = d.oursFacts->messageId;
    const FactMailbox& python = d.pythonFacts->messageId;
    if (!BytesInOrder(ours.local + "@" + ours.domain, d.input)) return false;
    return !d.pythonFacts->hasMessageId ||
           (python.local == ours.local && ours.domain.starts_with(python.domain));
}

}  // namespace

const std::vector<AllowedDifferences::Rule>& AllowedDifferences::Rules() {
    static const std::vector<Rule> rules = {
        {"date: a numeric zone without a sign is no zone, so not a date", DateZoneWithoutSign},
        {"date: without a zone (none, or only a comment, or an unknown word) it is not a date",
         DateWithoutZone},
        {"date: zone with two signs (+-0500), we take the first sign", DateZoneWithTwoSigns},
        {"date: a word that is no zone name is a military zone letter for us, Python takes +0000",
         DateWordReadAsMilitaryZone},
        {"address: the words of a local part are joined without blanks", LocalPartWordsJoined},
        {"address: a ':' or ';' inside angle brackets that starts no route is skipped",
         StraySpecialInsideBrackets},
        {"address: leading dots of a local part are dropped (only dots: the '@' opens a route)",
         LocalPartStartingWithDot},
        {"address: two mailboxes without a comma between them give the first only",
         MailboxesWithoutComma},
        {"address: a bracketed address after a bare one is the mailbox, the bare words its name",
         BareAddressBeforeBrackets},
        {"address: a second '@' does not end the domain, the words after it are part of it",
         SecondAtSignInDomain},
        {"message id: without angle brackets there is no id", MessageIdWithoutBrackets},
        {"message id: characters an id may not hold are skipped up to the '>'",
         MessageIdStrayCharactersSkipped},
    };
    return rules;
}

const AllowedDifferences::Rule* AllowedDifferences::Explain(const FieldDifference& difference) {
    for (const Rule& rule : Rules())
        if (rule.applies(difference)) return &rule;
    return nullptr;
}
