#include "protocol/VqDotStuffer.h"

bool VqDotStuffer::NeedsStuffing(const char* data, size_t length) const {
    char p2 = previous2;
    char p1 = previous1;
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '.' && p2 == '\r' && p1 == '\n') return true;
        p2 = p1;
        p1 = data[i];
    }
    return false;
}

void VqDotStuffer::Pass(const char* data, size_t length) {
    if (length >= 2) {
        previous2 = data[length - 2];
        previous1 = data[length - 1];
    } else if (length == 1) {
        previous2 = previous1;
        previous1 = data[0];
    }
}

size_t VqDotStuffer::Stage(const char* data, size_t length, char* out, size_t capacity,
                           size_t& produced) {
    produced = 0;
    size_t consumed = 0;
    while (consumed < length) {
        const char c = data[consumed];
        const bool doubled = c == '.' && previous2 == '\r' && previous1 == '\n';
        if (produced + (doubled ? 2 : 1) > capacity) break;
        if (doubled) out[produced++] = '.';
        out[produced++] = c;
        previous2 = previous1;
        previous1 = c;
        ++consumed;
    }
    return consumed;
}
