/*
 * Cuts an address list one element at a time. The constructor and Restart parse the first element
 * and NextAddress parses the following one; between calls, the type and text of the current
 * element can be read. An element's text runs from its first token to the comma that ends it, or
 * to the end of the input.
 */
#include "message/VqAddressListParser.h"

VqAddressListParser::VqAddressListParser(const VqString& text) : VqAddressListParser(text, true) {}

// The public constructor passes true. With groups false, a colon no longer opens a group, so the
// element stays a mailbox.
VqAddressListParser::VqAddressListParser(const VqString& text, bool groups)
    : tokenizer_(text), tokenString_(text), groups_(groups) {
    ParseNextAddress();
}

VqAddressListParser::~VqAddressListParser() = default;

int VqAddressListParser::NextAddress() {
    ParseNextAddress();
    return addrType_;
}

void VqAddressListParser::Restart() {
    tokenizer_.Restart();
    ParseNextAddress();
}

void VqAddressListParser::ParseNextAddress() {
    tokenString_.SetFirst(tokenizer_);
    // Having nothing left to read, or a tokenizer error, ends the list.
    if (tokenizer_.Type() == VqTokenizer::kNull || tokenizer_.Type() == VqTokenizer::kError) {
        addrType_ = kEnd;
        return;
    }
    // A comma ends an element only at top level. Inside "Friends: a@x, b@y;" or inside angle
    // brackets it belongs to the element, so that whole group is one element.
    enum { kTop, kInGroup, kInAngle } state = kTop;
    addrType_ = kMailbox;
    for (;;) {
        const int type = tokenizer_.Type();
        if (type == VqTokenizer::kNull || type == VqTokenizer::kError) {
            tokenString_.ExtendTo(tokenizer_);
            break;
        }
        if (type == VqTokenizer::kSpecial) {
            const char c = tokenizer_.TokenChar();
            if (state == kTop) {
                // The comma is consumed, so the next call starts after it.
                if (c == ',') {
                    tokenString_.ExtendTo(tokenizer_);
                    ++tokenizer_;
                    break;
                }
                if (c == ':' && groups_) {
                    addrType_ = kGroup;
                    state = kInGroup;
                } else if (c == '<') {
                    state = kInAngle;
                }
            } else if (state == kInGroup && c == ';') {
                state = kTop;
            } else if (state == kInAngle && c == '>') {
                state = kTop;
            }
        }
        ++tokenizer_;
    }
    // An element without tokens is reported as kNull instead of as a mailbox.
    if (tokenString_.Tokens().empty()) addrType_ = kNull;
}
