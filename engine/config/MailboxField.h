// MailboxField: the fields of a mailbox slot, by name, and the one table that describes each of
// them (see ConfigField.h).
//
// The enum's order is the order of the mailbox list's columns and of the keys in the TOML
// document. Adding a field: a member of MailboxEntry and its place in the record's bytes
// (ConfigRecord.cpp), an enumerator with its table entry and its line in visitMailboxFields
// below, and its box in the mailbox editor (CTabMailboxEdit) with its control id
// (MailboxEditControlIds.h). Constants; any thread.
#pragma once

#include <array>

#include "engine/config/ConfigField.h"
#include "engine/config/DistributionMode.h"
#include "engine/config/MailboxEntry.h"

enum class MailboxField {
    Enabled,
    Server,
    Mailbox,
    Password,
    Recipient,
    AlternateRecipient,
    DeleteAfterDownload,
    MaxSize,
    DistributionMode,
};

inline constexpr std::array<FieldInfo<MailboxField>, 9> kMailboxFields = {{
    {.field = MailboxField::Enabled,
     .tomlKey = "enabled",
     .header = "Enabled",
     .columnWidth = 30,
     .storedLimit = 0,
     .dialogLimit = 0,
     .letterCase = LetterCase::Any,
     .newRowCell = "Yes"},
    {.field = MailboxField::Server,
     .tomlKey = "server",
     .header = "Pop3 Server",
     .columnWidth = 80,
     .storedLimit = decltype(MailboxEntry::server)::kMaxChars,
     .dialogLimit = decltype(MailboxEntry::server)::kMaxChars,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
    {.field = MailboxField::Mailbox,
     .tomlKey = "mailbox",
     .header = "Mailbox",
     .columnWidth = 120,
     .storedLimit = decltype(MailboxEntry::mailbox)::kMaxChars,
     .dialogLimit = 64,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
    {.field = MailboxField::Password,
     .tomlKey = "password",
     .header = "Password",
     .columnWidth = 0,
     .storedLimit = decltype(MailboxEntry::password)::kMaxChars,
     .dialogLimit = 64,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
    {.field = MailboxField::Recipient,
     .tomlKey = "recipient",
     .header = "Recipient",
     .columnWidth = 100,
     .storedLimit = decltype(MailboxEntry::recipient)::kMaxChars,
     .dialogLimit = decltype(MailboxEntry::recipient)::kMaxChars,
     .letterCase = LetterCase::Upper,
     .newRowCell = ""},
    {.field = MailboxField::AlternateRecipient,
     .tomlKey = "alternate_recipient",
     .header = "Alternate Recipient",
     .columnWidth = 100,
     .storedLimit = decltype(MailboxEntry::alternateRecipient)::kMaxChars,
     .dialogLimit = decltype(MailboxEntry::alternateRecipient)::kMaxChars,
     .letterCase = LetterCase::Upper,
     .newRowCell = ""},
    {.field = MailboxField::DeleteAfterDownload,
     .tomlKey = "delete_after_download",
     .header = "Delete Mail",
     .columnWidth = 20,
     .storedLimit = 0,
     .dialogLimit = 0,
     .letterCase = LetterCase::Any,
     .newRowCell = "Yes"},
    {.field = MailboxField::MaxSize,
     .tomlKey = "max_size",
     .header = "Maximum Size",
     .columnWidth = 40,
     .storedLimit = 0,
     .dialogLimit = 8,  // digits
     .letterCase = LetterCase::Any,
     .newRowCell = "0"},
    {.field = MailboxField::DistributionMode,
     .tomlKey = "distribution_mode",
     .header = "Use Dist. List",
     .columnWidth = 60,
     .storedLimit = 0,
     .dialogLimit = 0,
     .letterCase = LetterCase::Any,
     .newRowCell = distributionModeLabel(DistributionMode::Default)},
}};
static_assert(isWellFormed(kMailboxFields));

constexpr const auto& fieldTable(MailboxField) {
    return kMailboxFields;
}
constexpr const FieldInfo<MailboxField>& fieldInfo(MailboxField field) {
    return kMailboxFields[fieldIndex(field)];
}

// Calls `visit(field, member)` for each field of `entry` (const or not), in table order. The
// member's type says how the field is kept: a byte is a flag (0 or 1), a FixedText a text, an
// int32_t the size limit in kilobytes, a uint32_t a DistributionMode value.
template <class Entry, class Visit>
constexpr void visitMailboxFields(Entry& entry, Visit&& visit) {
    visit(MailboxField::Enabled, entry.enabled);
    visit(MailboxField::Server, entry.server);
    visit(MailboxField::Mailbox, entry.mailbox);
    visit(MailboxField::Password, entry.password);
    visit(MailboxField::Recipient, entry.recipient);
    visit(MailboxField::AlternateRecipient, entry.alternateRecipient);
    visit(MailboxField::DeleteAfterDownload, entry.deleteAfterDownload);
    visit(MailboxField::MaxSize, entry.maxSize);
    visit(MailboxField::DistributionMode, entry.distributionMode);
}
