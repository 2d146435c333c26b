// SignInField: the fields of a mailbox's sign-in settings, by name, and the one table that
// describes each of them (see ConfigField.h).
//
// The same key names the field in the TOML document (under the mailbox) and in the sign-in
// settings file; the header is the field's label in the mailbox editor and its column in the
// mailbox list (only the method's column shows). A text's limit is what the settings file, the
// TOML reader and the editor's box take. Adding a field: a member of SignInSettings, an
// enumerator with its table entry and its line in visitSignInFields below, its rules in
// SignInCheck and its box in the mailbox editor (CTabMailboxEdit) with its control id
// (MailboxEditControlIds.h). Constants; any thread.
#pragma once

#include <array>
#include <cstddef>

#include "engine/config/ConfigField.h"
#include "engine/config/SignInMethod.h"
#include "engine/config/SignInSettings.h"

enum class SignInField {
    Method,
    ClientId,
    ClientSecret,
    Tenant,
    AuthorizeUrl,
    TokenUrl,
    DeviceUrl,
    Scope,
};

namespace SignInLimits {
inline constexpr std::size_t kName = 256;  // client id, secret, tenant
inline constexpr std::size_t kUrl = 2048;
inline constexpr std::size_t kScope = 1024;
}  // namespace SignInLimits

inline constexpr std::array<FieldInfo<SignInField>, 8> kSignInFields = {{
    {.field = SignInField::Method,
     .tomlKey = "signin",
     .header = "Sign-in",
     .columnWidth = 90,
     .storedLimit = 0,
     .dialogLimit = 0,
     .letterCase = LetterCase::Any,
     .newRowCell = signInMethodLabel(SignInMethod::Password)},
    {.field = SignInField::ClientId,
     .tomlKey = "oauth_client_id",
     .header = "Client ID",
     .columnWidth = 0,
     .storedLimit = SignInLimits::kName,
     .dialogLimit = SignInLimits::kName,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
    {.field = SignInField::ClientSecret,
     .tomlKey = "oauth_client_secret",
     .header = "Client secret",
     .columnWidth = 0,
     .storedLimit = SignInLimits::kName,
     .dialogLimit = SignInLimits::kName,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
    {.field = SignInField::Tenant,
     .tomlKey = "oauth_tenant",
     .header = "Tenant",
     .columnWidth = 0,
     .storedLimit = SignInLimits::kName,
     .dialogLimit = SignInLimits::kName,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
    {.field = SignInField::AuthorizeUrl,
     .tomlKey = "oauth_authorize_url",
     .header = "Authorize URL",
     .columnWidth = 0,
     .storedLimit = SignInLimits::kUrl,
     .dialogLimit = SignInLimits::kUrl,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
    {.field = SignInField::TokenUrl,
     .tomlKey = "oauth_token_url",
     .header = "Token URL",
     .columnWidth = 0,
     .storedLimit = SignInLimits::kUrl,
     .dialogLimit = SignInLimits::kUrl,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
    {.field = SignInField::DeviceUrl,
     .tomlKey = "oauth_device_url",
     .header = "Device code URL",
     .columnWidth = 0,
     .storedLimit = SignInLimits::kUrl,
     .dialogLimit = SignInLimits::kUrl,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
    {.field = SignInField::Scope,
     .tomlKey = "oauth_scope",
     .header = "Scope",
     .columnWidth = 0,
     .storedLimit = SignInLimits::kScope,
     .dialogLimit = SignInLimits::kScope,
     .letterCase = LetterCase::Any,
     .newRowCell = ""},
}};
static_assert(isWellFormed(kSignInFields));

constexpr const auto& fieldTable(SignInField) {
    return kSignInFields;
}
constexpr const FieldInfo<SignInField>& fieldInfo(SignInField field) {
    return kSignInFields[fieldIndex(field)];
}

// Calls `visit(field, member)` for each field of `settings` (const or not), in table order: the
// method as a SignInMethod, every other field as a std::string.
template <class Settings, class Visit>
constexpr void visitSignInFields(Settings& settings, Visit&& visit) {
    visit(SignInField::Method, settings.method);
    visit(SignInField::ClientId, settings.clientId);
    visit(SignInField::ClientSecret, settings.clientSecret);
    visit(SignInField::Tenant, settings.tenant);
    visit(SignInField::AuthorizeUrl, settings.authorizeUrl);
    visit(SignInField::TokenUrl, settings.tokenUrl);
    visit(SignInField::DeviceUrl, settings.deviceUrl);
    visit(SignInField::Scope, settings.scope);
}
