#!/usr/bin/python3
"""Reads every corpus message with Python's email package (compat32) and writes, per message,
the values that the corpus test compares with the message model: From/To/Cc mailboxes,
Message-ID, Date as UTC seconds and the mailbox of each Received "for" clause.

Usage: python_reference.py ROOT LIST OUT
  ROOT  folder that the names in LIST are relative to
  LIST  one message file name per line
  OUT   result file: one block per message, tab-separated records, values escaped (\\t \\n \\r
        \\\\ and \\xNN for other control bytes); bytes outside ASCII are written as they are.

Run with Debian's /usr/bin/python3: its getaddresses and parseaddr are strict by default, so
strict=False is passed where the argument exists, giving the classic compat32 parse.
"""
import calendar
import email
import email._parseaddr
import email.policy
import email.utils
import inspect
import re
import sys

GETADDRESSES_STRICT = 'strict' in inspect.signature(email.utils.getaddresses).parameters
PARSEADDR_STRICT = 'strict' in inspect.signature(email.utils.parseaddr).parameters


def pop3_text(raw):
    """The message as a POP3 server hands it over: no mbox envelope line, CR LF line ends."""
    if raw.startswith(b'From '):
        end = raw.find(b'\n')
        raw = b'' if end < 0 else raw[end + 1:]
    return re.sub(rb'(?<!\r)\n', b'\r\n', raw)


def to_bytes(value):
    return value.encode('ascii', 'surrogateescape')


def escape(value):
    out = bytearray()
    for byte in to_bytes(value):
        if byte == 0x5C:
            out += b'\\\\'
        elif byte == 0x09:
            out += b'\\t'
        elif byte == 0x0A:
            out += b'\\n'
        elif byte == 0x0D:
            out += b'\\r'
        elif byte < 0x20 or byte == 0x7F:
            out += b'\\x%02X' % byte
        else:
            out.append(byte)
    return bytes(out)


def first_raw(message, name):
    """The first field of that name as it stands, unsanitised (8-bit bytes as surrogates)."""
    for key, value in message.raw_items():
        if key.lower() == name:
            return value
    return None


def getaddresses(values):
    if GETADDRESSES_STRICT:
        return email.utils.getaddresses(values, strict=False)
    return email.utils.getaddresses(values)


def parseaddr(value):
    if PARSEADDR_STRICT:
        return email.utils.parseaddr(value, strict=False)
    return email.utils.parseaddr(value)


def split_addr(addr):
    """(local, domain) when the address has both, else None."""
    local, at, domain = addr.rpartition('@')
    if not at or not local or not domain:
        return None
    return local, domain


def strip_comments(text):
    out, depth, escaped = [], 0, False
    for ch in text:
        if escaped:
            escaped = False
            if depth == 0:
                out.append(ch)
            continue
        if ch == '\\':
            escaped = True
            if depth == 0:
                out.append(ch)
        elif ch == '(':
            depth += 1
        elif ch == ')' and depth > 0:
            depth -= 1
            out.append(' ')
        elif depth == 0:
            out.append(ch)
    return ''.join(out)


FOR_CLAUSE = re.compile(r'(?:^|\s)for\s+(.*)$', re.IGNORECASE | re.DOTALL)


def received_for(value):
    """Mailbox of the "for" clause: the text after the word "for" outside comments, up to the
    last ';' (where the date starts)."""
    text = value.replace('\r', '').replace('\n', '')
    semi = text.rfind(';')
    if semi >= 0:
        text = text[:semi]
    match = FOR_CLAUSE.search(strip_comments(text))
    if not match:
        return None
    return split_addr(parseaddr(match.group(1))[1])


def describe(message):
    records = []
    for field in ('from', 'to', 'cc'):
        value = first_raw(message, field)
        if value is None:
            continue
        for _, addr in getaddresses([value]):
            parts = split_addr(addr)
            if parts:
                records.append((b'A', field.encode(), escape(parts[0]), escape(parts[1])))
    value = first_raw(message, 'message-id')
    if value is not None:
        parts = split_addr(parseaddr(value)[1])
        if parts:
            records.append((b'I', escape(parts[0]), escape(parts[1])))
    value = first_raw(message, 'date')
    if value is not None:
        parsed = email.utils.parsedate_tz(value)
        # parsedate_tz reports a missing or unknown zone as +0000; the private function behind it
        # tells the two apart (None), which the comparison needs. It gives None for -0000 too,
        # which is a zone all the same.
        raw_zone = email._parseaddr._parsedate_tz(value)
        has_zone = raw_zone is not None and (
            raw_zone[9] is not None or re.search(r'-0000\s*(\(.*\))?\s*$', value) is not None)
        seconds = None
        if parsed is not None:
            try:
                seconds = calendar.timegm(parsed[:6]) - (parsed[9] or 0)
            except (ValueError, OverflowError):
                seconds = None
        if seconds is None:
            records.append((b'D', b'none'))
        else:
            records.append((b'D', str(seconds).encode(), b'1' if has_zone else b'0'))
    number = 0
    for key, value in message.raw_items():
        if key.lower() != 'received':
            continue
        number += 1
        parts = received_for(value)
        if parts:
            records.append((b'R', str(number).encode(), escape(parts[0]), escape(parts[1])))
    return records


def main():
    root, listing, out_path = sys.argv[1:4]
    with open(listing, 'rb') as names, open(out_path, 'wb') as out:
        for line in names:
            name = line.rstrip(b'\n')
            if not name:
                continue
            with open(root.encode() + b'/' + name, 'rb') as f:
                raw = f.read()
            message = email.message_from_bytes(pop3_text(raw), policy=email.policy.compat32)
            out.write(b'M\t' + name + b'\n')
            for record in describe(message):
                out.write(b'\t'.join(record) + b'\n')
        out.write(b'E\n')


if __name__ == '__main__':
    main()
