// LineObserver: told about each data line of a POP3 multi-line response as it arrives, so a caller
// can handle a long response line by line instead of holding it whole. Called on the thread that
// runs the POP3 operation; the line is in the client's MultiLineResponse during the call.
#pragma once

class LineObserver {
public:
    virtual ~LineObserver() = default;
    virtual void Notify() = 0;
};
