// Removes POP3 dot-stuffing from the pieces of a multi-line response and recognises its
// terminating line (RFC 1939 section 3). It keeps whether the previous piece ended a line, so the
// terminating line and a stuffed dot are recognised only at the start of a real line, never at
// the start of an 8191-byte piece of a longer line. One per response; used by one thread.
#pragma once

class VqDotUnstuffer {
public:
    // Takes the next piece as the line reader yielded it (a whole line with CR LF, or a piece of a
    // long line). Returns true when the piece is the terminating line "." CR LF; otherwise it
    // returns false and moves data/length past a stuffed dot.
    bool take(const char*& data, int& length);

private:
    bool atLineStart_ = true;
    char lastByte_ = '\0';
};
