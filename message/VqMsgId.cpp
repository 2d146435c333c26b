/*
 * Reads and writes a message id as a local part and a domain. It also builds new unique ids from
 * the time, a sequence number, the thread id and the host name. Parse clears both parts, skips to
 * '<', and gathers tokens up to '@' and then up to '>'. Assemble always writes the bracketed form.
 * CreateDefault writes its text through FromString and then calls Parse, so LocalPart and Domain
 * match that text. The host name is looked up once per process and shared.
 */
#include "message/VqMsgId.h"

#include <netdb.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "message/VqRfc822Tokenizer.h"
#include "message/VqSequence.h"
#include "message/VqSharedEmpty.h"
#include "message/VqTextRun.h"

VqMsgId::VqMsgId() {
    SetClass(kCidMsgId, "VqMsgId");
}

VqMsgId::VqMsgId(const VqString& str, VqMessageComponent* parent) : VqFieldBody(str, parent) {
    SetClass(kCidMsgId, "VqMsgId");
}

VqMsgId::VqMsgId(const VqMsgId& other) = default;

VqMsgId& VqMsgId::operator=(const VqMsgId& other) = default;

VqMsgId::~VqMsgId() = default;

VqMsgId* VqMsgId::NewMsgId(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqMsgId(str, parent);
}

VqMessageComponent* VqMsgId::Clone() const {
    return new VqMsgId(*this);
}

void VqMsgId::SetLocalPart(const VqString& localPart) {
    localPart_ = localPart;
    SetModified();
}

void VqMsgId::SetDomain(const VqString& domain) {
    domain_ = domain;
    SetModified();
}

// RFC 822 section 6.2.4: an id is an address in angle brackets; comments are skipped, text before
// '<' ignored.
void VqMsgId::Parse() {
    isModified_ = false;
    localPart_ = VqSharedEmpty();
    domain_ = VqSharedEmpty();
    VqRfc822Tokenizer tkzr(string_);
    int type = tkzr.Type();
    auto live = [&type] { return type != VqTokenizer::kNull && type != VqTokenizer::kError; };
    while (live() && !tkzr.IsSpecial('<')) type = ++tkzr;
    if (!live()) return;
    VqTextRun localPart(string_);
    for (type = ++tkzr; live() && !tkzr.IsSpecial('@'); type = ++tkzr)
        if (tkzr.IsSpecial('.') || type == VqTokenizer::kAtom || type == VqTokenizer::kQuotedString)
            localPart.AddToken(tkzr);
    localPart.AssignTo(localPart_);
    // An id with no '@' keeps what was gathered as its local part and has an empty domain.
    if (!live()) return;
    VqTextRun domain(string_);
    // Domain literals are accepted here as well. Gathering stops at '>' or at the end of the text.
    for (type = ++tkzr; live() && !tkzr.IsSpecial('>'); type = ++tkzr)
        if (tkzr.IsSpecial('.') || type == VqTokenizer::kAtom ||
            type == VqTokenizer::kDomainLiteral)
            domain.AddToken(tkzr);
    domain.AssignTo(domain_);
}

void VqMsgId::Assemble() {
    // Both parts are written even when empty, which gives "<@>" for a blank id.
    VqString text("<");
    text.append(localPart_);
    text.append("@");
    text.append(domain_);
    text.append(">");
    string_ = text;
    isModified_ = false;
}

namespace {

// The official name the resolver gives for this machine's host name; else the node name cut
// to 15 bytes (the size of a computer name); else "noname". Looked up once per process.
std::string LookUpHostName() {
    char name[80] = {};
    // The buffer is zeroed and gethostname may fill one byte less than its size, so the name
    // always ends in a NUL, even when cut short.
    if (gethostname(name, sizeof name - 1) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // AI_CANONNAME asks for the official name, and only IPv4 results are requested.
        hints.ai_flags = AI_CANONNAME;
        addrinfo* result = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &result) == 0) {
            std::string official =
                result != nullptr && result->ai_canonname != nullptr ? result->ai_canonname : "";
            // The name is copied out before the result list is freed.
            freeaddrinfo(result);
            if (!official.empty()) return official;
        }
    }
    utsname uts{};
    if (uname(&uts) == 0 && uts.nodename[0] != '\0')
        return std::string(uts.nodename, strnlen(uts.nodename, 15));
    return "noname";
}

const std::string& HostName() {
    // C++ runs this initialisation exactly once, even when several threads make the first call
    // together. CreateDefault relies on this.
    static const std::string name = LookUpHostName();
    return name;
}

}  // namespace

void VqMsgId::CreateDefault() {
    const std::uint32_t sequence = VqSequence::Next();
    // Only the low 32 bits of the time are kept, so they fit eight hex digits.
    const auto now = static_cast<unsigned long>(static_cast<std::uint32_t>(std::time(nullptr)));
    const auto thread = static_cast<unsigned long>(gettid()) % 100000;
    char buf[40];
    // A time of 0x1A2B3C4D, sequence 0x01234567 and thread 4242 give "<1A2B3C4D.234567.04242@".
    // That prefix is at most 23 characters, so it fits the 40-byte buffer.
    std::snprintf(buf, sizeof buf, "<%08lX.%06lX.%05lu@", now,
                  static_cast<unsigned long>(sequence & 0xFFFFFF), thread);
    VqString text(buf);
    const std::string& host = HostName();
    // The host name is capped at 55 characters.
    text.append(host.data(), static_cast<VqString::size_type>(host.size() < 55 ? host.size() : 55));
    text.append(">");
    // FromString sets the text, clears the flag and marks the ancestors modified. Parse then fills
    // LocalPart and Domain from the new text.
    FromString(text);
    Parse();
}
