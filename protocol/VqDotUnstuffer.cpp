#include "protocol/VqDotUnstuffer.h"

bool VqDotUnstuffer::take(const char*& data, int& length) {
    if (length <= 0) return false;
    const bool startsLine = atLineStart_;
    // A piece ends a line when it ends in CR LF; a lone LF ends the line whose CR closed the
    // previous piece.
    const char beforeLast = length >= 2 ? data[length - 2] : lastByte_;
    atLineStart_ = data[length - 1] == '\n' && beforeLast == '\r';
    lastByte_ = data[length - 1];
    if (!startsLine || data[0] != '.') return false;
    if (length == 3 && data[1] == '\r' && data[2] == '\n') return true;
    ++data;
    --length;
    return false;
}
