#include "protocol/VqLineReader.h"

#include <cstring>

void VqLineReader::Reset() {
    receiveCount = 0;
    receivePosition = 0;
    lastEndedLine = true;
    pieceStartsLine = true;
    carriedCr = false;
}

int VqLineReader::ReadLine(VqByteSource& source, const char*& line, int& length) {
    int scan = receivePosition;
    // The CR of an unterminated piece still pairs with an LF at the start of this call.
    char previous = carriedCr ? '\r' : '\0';
    for (;;) {
        while (scan < receiveCount) {
            const char c = receiveBuffer[scan];
            if (c == '\n' && previous == '\r') {
                line = receiveBuffer + receivePosition;
                length = scan + 1 - receivePosition;
                receivePosition = scan + 1;
                pieceStartsLine = lastEndedLine;
                lastEndedLine = true;
                carriedCr = false;
                return 0;
            }
            previous = c;
            ++scan;
        }
        if (receivePosition == 0 && receiveCount == kPieceSize) {
            line = receiveBuffer;
            length = receiveCount;
            pieceStartsLine = lastEndedLine;
            lastEndedLine = false;
            carriedCr = receiveBuffer[receiveCount - 1] == '\r';
            receiveCount = 0;
            return 0;
        }
        if (receivePosition > 0) {
            std::memmove(receiveBuffer, receiveBuffer + receivePosition,
                         receiveCount - receivePosition);
            scan -= receivePosition;
            receiveCount -= receivePosition;
            receivePosition = 0;
        }
        const int got = source.Receive(receiveBuffer + receiveCount, kBufferSize - receiveCount);
        if (got <= 0) return -1;
        receiveCount += got;
    }
}
