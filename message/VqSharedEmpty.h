// VqSharedEmpty: one process-wide empty string for the message model's own resets. Assigning
// it shares its buffer, so emptying a field during a parse allocates nothing; a later change of
// that field copies on write as usual. The string is never changed, so any thread may use it.
#pragma once

#include "message/VqString.h"

inline const VqString& VqSharedEmpty() {
    static const VqString empty;
    return empty;
}
