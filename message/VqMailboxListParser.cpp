/*
 * Builds on VqAddressListParser, passing false as its second argument; the destructor adds
 * nothing.
 */
#include "message/VqMailboxListParser.h"

VqMailboxListParser::VqMailboxListParser(const VqString& text) : VqAddressListParser(text, false) {}

VqMailboxListParser::~VqMailboxListParser() = default;
