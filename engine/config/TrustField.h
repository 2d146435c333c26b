// TrustField: the setting that makes a TLS check trust an authority besides the system's, by name,
// and its table entry (see ConfigField.h).
//
// `ca_file` names a PEM file of authorities (an office's own CA, a provider's private one). It is
// kept per mailbox, and once more as the default of every mailbox that names none; the TOML key is
// the same under [connection] (the default) and under a mailbox. The office SMTP server is spoken
// to in plain text, so no CA file applies to it. Constants; any thread.
#pragma once

#include <array>
#include <cstddef>

#include "engine/config/ConfigField.h"

enum class TrustField {
    CaFile,
};

namespace TrustLimits {
inline constexpr std::size_t kPath = 4095;  // PATH_MAX less the NUL
}

inline constexpr std::array<FieldInfo<TrustField>, 1> kTrustFields = {{
    {.field = TrustField::CaFile,
     .tomlKey = "ca_file",
     .header = "CA file",
     .columnWidth = 0,
     .storedLimit = TrustLimits::kPath,
     .dialogLimit = TrustLimits::kPath,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
}};
static_assert(isWellFormed(kTrustFields));

constexpr const auto& fieldTable(TrustField) {
    return kTrustFields;
}
constexpr const FieldInfo<TrustField>& fieldInfo(TrustField field) {
    return kTrustFields[fieldIndex(field)];
}
