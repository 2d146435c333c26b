// DistributionField: the fields of a distribution entry that the dialog shows, by name, and the
// one table that describes each of them (see ConfigField.h).
//
// The enum's order is the order of the distribution list's columns and of the keys in the TOML
// document. The entry's checkFriendlyName is no column: the dialog derives it from the friendly
// name. Adding a field: a member of DistributionEntry and its place in the record's bytes
// (ConfigRecord.cpp), an enumerator with its table entry and its line in
// visitDistributionFields below, and its box in the entry editor (CTabDistributionEdit) with
// its control id (DistributionEditControlIds.h). Constants; any thread.
#pragma once

#include <array>

#include "engine/config/ConfigField.h"
#include "engine/config/DistributionEntry.h"

enum class DistributionField {
    ReceivedEmail,
    FriendlyName,
    Recipient,
    AlternateRecipient,
};

inline constexpr std::array<FieldInfo<DistributionField>, 4> kDistributionFields = {{
    {.field = DistributionField::ReceivedEmail,
     .tomlKey = "received_email",
     .header = "Recieved Email",
     .columnWidth = 140,
     .storedLimit = decltype(DistributionEntry::receivedEmail)::kMaxChars,
     .dialogLimit = decltype(DistributionEntry::receivedEmail)::kMaxChars,
     .letterCase = LetterCase::Upper,
     .newRowCell = ""},
    {.field = DistributionField::FriendlyName,
     .tomlKey = "friendly_name",
     .header = "Friendly Name",
     .columnWidth = 140,
     .storedLimit = decltype(DistributionEntry::friendlyName)::kMaxChars,
     .dialogLimit = decltype(DistributionEntry::friendlyName)::kMaxChars,
     .letterCase = LetterCase::Upper,
     .newRowCell = ""},
    {.field = DistributionField::Recipient,
     .tomlKey = "recipient",
     .header = "Recipient",
     .columnWidth = 140,
     .storedLimit = decltype(DistributionEntry::recipient)::kMaxChars,
     .dialogLimit = decltype(DistributionEntry::recipient)::kMaxChars,
     .letterCase = LetterCase::Upper,
     .newRowCell = ""},
    {.field = DistributionField::AlternateRecipient,
     .tomlKey = "alternate_recipient",
     .header = "Alternate Recipient",
     .columnWidth = 140,
     .storedLimit = decltype(DistributionEntry::alternateRecipient)::kMaxChars,
     .dialogLimit = decltype(DistributionEntry::alternateRecipient)::kMaxChars,
     .letterCase = LetterCase::Upper,
     .newRowCell = ""},
}};
static_assert(isWellFormed(kDistributionFields));

constexpr const auto& fieldTable(DistributionField) {
    return kDistributionFields;
}
constexpr const FieldInfo<DistributionField>& fieldInfo(DistributionField field) {
    return kDistributionFields[fieldIndex(field)];
}

// Calls `visit(field, member)` for each shown field of `entry` (const or not), in table order;
// every one is a FixedText.
template <class Entry, class Visit>
constexpr void visitDistributionFields(Entry& entry, Visit&& visit) {
    visit(DistributionField::ReceivedEmail, entry.receivedEmail);
    visit(DistributionField::FriendlyName, entry.friendlyName);
    visit(DistributionField::Recipient, entry.recipient);
    visit(DistributionField::AlternateRecipient, entry.alternateRecipient);
}
