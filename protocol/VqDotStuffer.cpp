/*
 * Tracks the last two bytes sent so a dot after CR LF can be found across pieces; needsStuffing
 * only inspects, while pass and stage move the history forward.
 */
#include "protocol/VqDotStuffer.h"

bool VqDotStuffer::needsStuffing(const char* data, size_t length) const {
    char p2 = previous2_;
    char p1 = previous1_;
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '.' && p2 == '\r' && p1 == '\n') return true;
        p2 = p1;
        p1 = data[i];
    }
    return false;
}

void VqDotStuffer::pass(const char* data, size_t length) {
    // Only the last two bytes matter; a single byte shifts the older one out.
    if (length >= 2) {
        previous2_ = data[length - 2];
        previous1_ = data[length - 1];
    } else if (length == 1) {
        previous2_ = previous1_;
        previous1_ = data[0];
    }
}

size_t VqDotStuffer::stage(const char* data, size_t length, char* out, size_t capacity,
                           size_t& produced) {
    produced = 0;
    size_t consumed = 0;
    while (consumed < length) {
        const char c = data[consumed];
        const bool doubled = c == '.' && previous2_ == '\r' && previous1_ == '\n';
        // A doubled dot needs two bytes: with capacity 1, a line-start dot consumes 0 and produces
        // 0.
        if (produced + (doubled ? 2 : 1) > capacity) break;
        if (doubled) out[produced++] = '.';
        out[produced++] = c;
        previous2_ = previous1_;
        previous1_ = c;
        ++consumed;
    }
    return consumed;
}
