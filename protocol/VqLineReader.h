// The bounded reply-line reader shared by the POP3 and SMTP clients: an 8192-byte receive buffer
// that yields CR LF (for replies also LF) terminated lines in place, and lines longer than the
// buffer in pieces of 8191 bytes. Owned and used by one thread (the client's).
#pragma once

#include "protocol/VqByteSource.h"

class VqLineReader {
public:
    static constexpr int kBufferSize = 8192;
    // The most a single receive can leave in the buffer: the source keeps the last byte for a NUL.
    static constexpr int kPieceSize = kBufferSize - 1;

    // What ends a line: CR LF only (data blocks, whose bytes are kept as sent), or also a bare
    // LF (replies: some servers end their reply lines so).
    enum class LineEnds { kCrLf, kCrLfOrLf };

    VqLineReader() = default;
    VqLineReader(const VqLineReader&) = delete;
    VqLineReader& operator=(const VqLineReader&) = delete;

    // Yields the next line, its line end included, as a pointer into the buffer (valid until the
    // next call) and its length. A line that does not fit comes as 8191-byte pieces without a line
    // end; the last piece carries the CR LF. A CR that ends one receive and an LF that starts the
    // next end a line, also across a piece boundary (the LF then comes alone as the end of that
    // line). Returns 0, or -1 when the source gave no bytes; unread data stays buffered for the
    // next call.
    int ReadLine(VqByteSource& source, const char*& line, int& length,
                 LineEnds ends = LineEnds::kCrLf);

    // Whether the last line yielded began a line of the stream (false for the second and later
    // pieces of a long line), and whether it ended one.
    bool pieceStartsLine() const { return pieceStartsLine_; }
    bool pieceEndsLine() const { return lastEndedLine_; }

    // Forgets all buffered data; for a new connection.
    void reset();

    int receiveCount() const { return receiveCount_; }
    int receivePosition() const { return receivePosition_; }

private:
    char receiveBuffer_[kBufferSize] = {};
    int receiveCount_ = 0;
    int receivePosition_ = 0;
    bool lastEndedLine_ = true;
    bool pieceStartsLine_ = true;
    bool carriedCr_ = false;  // the last piece ended in CR without its LF
};
