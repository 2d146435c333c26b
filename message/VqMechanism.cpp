/*
 * Maps the Content-Transfer-Encoding text onto the Cte enum and back. Parse compares the text,
 * ignoring case, with the five known names, and FromEnum writes the name for a known value.
 * Assemble only clears the modified flag, since string_ is the text itself.
 */
#include "message/VqMechanism.h"

#include <new>

#include "message/VqSharedEmpty.h"

namespace {

// Listed in enum order, so name i is value i + kCte7bit: "Base64" matches at i 4 and gives
// kCteBase64.
const char* const kNames[] = {"7bit", "8bit", "binary", "quoted-printable", "base64"};

}  // namespace

VqMechanism::VqMechanism() {
    SetClass(kCidMechanism, "VqMechanism");
}

VqMechanism::VqMechanism(const VqString& str, VqMessageComponent* parent)
    : VqFieldBody(str, parent) {
    SetClass(kCidMechanism, "VqMechanism");
}

VqMechanism::VqMechanism(const VqMechanism& other) = default;

VqMechanism& VqMechanism::operator=(const VqMechanism& other) = default;

VqMechanism::~VqMechanism() = default;

VqMechanism* VqMechanism::NewMechanism(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqMechanism(str, parent);
}

VqMessageComponent* VqMechanism::Clone() const {
    return new VqMechanism(*this);
}

void VqMechanism::Parse() {
    isModified_ = false;
    cte_ = kCteNull;
    // Empty text is null, and non-empty text that matches no name is unknown.
    if (string_.empty()) return;
    cte_ = kCteUnknown;
    for (int i = 0; i < 5; ++i)
        if (CompareNoCase(string_, kNames[i]) == 0) cte_ = i + kCte7bit;
}

void VqMechanism::Assemble() {
    isModified_ = false;
}

void VqMechanism::FromEnum(int cte) {
    cte_ = cte;
    if (cte == kCteNull)
        string_ = VqSharedEmpty();
    else if (cte >= kCte7bit && cte <= kCteBase64)
        string_ = kNames[cte - kCte7bit];
    SetModified();
}
