// Where the reply-line reader gets its bytes from: the open connection of a protocol client, or a
// canned source in tests. Used by the one thread that owns the reader.
#pragma once

class VqByteSource {
public:
    virtual ~VqByteSource() = default;

    // One read of at most size - 1 bytes into buffer, followed by a NUL byte. Returns the number of
    // bytes read; 0 when the peer closed the connection or the read failed (the source keeps the
    // reason).
    virtual int Receive(char* buffer, int size) = 0;
};
