/*
 * Splits received bytes into lines inside one buffer, yielding a line in place as a pointer and
 * length, or the full buffer as a piece when no line end fits.
 */
#include "protocol/VqLineReader.h"

#include <cstring>

void VqLineReader::reset() {
    receiveCount_ = 0;
    receivePosition_ = 0;
    lastEndedLine_ = true;
    pieceStartsLine_ = true;
    carriedCr_ = false;
}

int VqLineReader::ReadLine(VqByteSource& source, const char*& line, int& length, LineEnds ends) {
    const bool bareLf = ends == LineEnds::kCrLfOrLf;
    int scan = receivePosition_;
    // The CR of an unterminated piece still pairs with an LF at the start of this call.
    char previous = carriedCr_ ? '\r' : '\0';
    for (;;) {
        while (scan < receiveCount_) {
            const char c = receiveBuffer_[scan];
            if (c == '\n' && (previous == '\r' || bareLf)) {
                line = receiveBuffer_ + receivePosition_;
                length = scan + 1 - receivePosition_;
                receivePosition_ = scan + 1;
                pieceStartsLine_ = lastEndedLine_;
                lastEndedLine_ = true;
                carriedCr_ = false;
                return 0;
            }
            previous = c;
            ++scan;
        }
        // A buffer filled from its start with no line end is handed out whole as a piece of a long
        // line.
        if (receivePosition_ == 0 && receiveCount_ == kPieceSize) {
            line = receiveBuffer_;
            length = receiveCount_;
            pieceStartsLine_ = lastEndedLine_;
            lastEndedLine_ = false;
            // A trailing CR is remembered so an LF at the start of the next read still ends the
            // line.
            carriedCr_ = receiveBuffer_[receiveCount_ - 1] == '\r';
            receiveCount_ = 0;
            return 0;
        }
        if (receivePosition_ > 0) {
            // Unread bytes move to the front to make room; scan moves with them so bytes already
            // checked are not rescanned.
            std::memmove(receiveBuffer_, receiveBuffer_ + receivePosition_,
                         receiveCount_ - receivePosition_);
            scan -= receivePosition_;
            receiveCount_ -= receivePosition_;
            receivePosition_ = 0;
        }
        const int got = source.Receive(receiveBuffer_ + receiveCount_, kBufferSize - receiveCount_);
        if (got <= 0) return -1;
        receiveCount_ += got;
    }
}
