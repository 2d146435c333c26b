#include "ui/DialupEntries.h"

std::vector<std::string> DialupEntries::list() {
    // The dial-up service's phone book is not part of this build yet: no entries.
    return {};
}
