// Dot-stuffing of an SMTP message body (RFC 5321 section 4.5.2): a dot that begins a line goes out
// doubled. The stuffer keeps the two bytes before the current position across calls, so a line
// start that falls on the boundary of two pieces is still seen. Used by one thread.
#pragma once

#include <cstddef>

class VqDotStuffer {
public:
    // Whether `length` bytes at data hold a dot that must be doubled, given the history.
    bool needsStuffing(const char* data, size_t length) const;

    // Records bytes that went out unchanged (after needsStuffing said false).
    void pass(const char* data, size_t length);

    // Copies bytes from data into out (capacity bytes), doubling each dot at a line start, until
    // the input is used up or out is full. A dot that needs doubling when only one byte of room is
    // left stays for the next call. Returns the number of input bytes consumed; `produced` receives
    // the bytes written to out.
    size_t stage(const char* data, size_t length, char* out, size_t capacity, size_t& produced);

    // Whether everything so far ended with CR LF (true for an empty body), which decides the form
    // of the terminating line.
    bool endsWithLineEnd() const { return previous2_ == '\r' && previous1_ == '\n'; }

private:
    char previous2_ = '\r';
    char previous1_ = '\n';
};
