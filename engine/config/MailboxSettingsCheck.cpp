/*
 * Checks one mailbox's settings in two passes: first every table row against its own rule, then
 * the sign-in method's rules on top. A short-lived Checker holds references to the settings and
 * collects faults as it goes. run() is called once, because sorted() moves the collected faults
 * out. Faults come out ordered by setting, and the faults of one setting keep the order they were
 * found in.
 */
#include "engine/config/MailboxSettingsCheck.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "engine/config/SettingValues.h"
#include "engine/text/AsciiCase.h"

namespace {

using Kind = MailboxSettingFault::Kind;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 8-4-4-4-12 hexadecimal digits, as Microsoft writes a tenant's id.
bool isGuid(std::string_view text) {
    // Dashes must sit at indexes 8, 13, 18 and 23 of the 36 characters; every other character is a
    // hex digit of either case.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

// Labels of letters, digits and inner hyphens, at least two of them: contoso.onmicrosoft.com.
bool isDomainName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    std::size_t labels = 0;
    std::size_t start = 0;
    // The loop runs once past the last dot: the final label ends at the text's end, then start
    // becomes size + 1 and stops it. A leading, trailing or doubled dot makes an empty label and
    // fails; "localhost" fails with one label, while "contoso.onmicrosoft.com" counts three.
    while (start <= text.size()) {
        std::size_t end = std::min(text.find('.', start), text.size());
        std::string_view label = text.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-';
            if (!ok) return false;
        }
        ++labels;
        start = end + 1;
    }
    return labels >= 2;
}

bool isWellKnownTenant(std::string_view tenant) {
    // Compared without regard to case, so "Common" is well known too.
    std::string lower = AsciiCase::lower(tenant);
    return lower == "common" || lower == "organizations" || lower == "consumers";
}

class Checker {
public:
    explicit Checker(const MailboxSettings& settings)
        : all_(settings), settings_(settings.signIn) {}

    std::vector<MailboxSettingFault> run() {
        for (const auto& row : kMailboxSettings) {
            // First pass: each row's own rule (kind, limit, its fault function) applied to the
            // value read through the row's accessor.
            if (std::string fault = SettingValues::fault(row.info, row.access.get(all_));
                !fault.empty())
                invalid(row.id, fault);
        }
        const SignInMethod method = settings_.method;
        // With the password method, any non-empty sign-in text is a fault, and returning here
        // skips the OAuth2 rules below, including the tenant's.
        if (!usesOAuth2(method)) {
            for (const auto& row : kMailboxSettings) {
                // The SignIn row is a choice, not text, so the kind test skips it and also keeps
                // value() to rows that hold a string.
                if (row.info.group != kSignInGroup || row.info.kind != SettingKind::Text) continue;
                if (!value(row.id).empty())
                    invalid(row.id,
                            "only an OAuth2 sign-in uses it (this mailbox signs in with its "
                            "password)");
            }
            return sorted();
        }
        need(MailboxSetting::ClientId, settings_.clientId,
             "an OAuth2 sign-in needs the client id of the application the office registered "
             "at the provider");
        tenant();
        if (method == SignInMethod::OAuth2Custom) {
            need(MailboxSetting::TokenUrl, settings_.tokenUrl,
                 "a custom OAuth2 sign-in needs the provider's token endpoint");
            need(MailboxSetting::Scope, settings_.scope,
                 "a custom OAuth2 sign-in needs the scope that grants POP3 access");
            // Either endpoint is enough; when both are empty, the fault is filed under
            // AuthorizeUrl alone.
            if (settings_.authorizeUrl.empty() && settings_.deviceUrl.empty()) {
                missing(MailboxSetting::AuthorizeUrl,
                        "a custom OAuth2 sign-in needs the authorize endpoint (browser sign-in) "
                        "or the device code endpoint");
            }
        }
        if (method == SignInMethod::OAuth2Google && !settings_.deviceUrl.empty()) {
            invalid(MailboxSetting::DeviceUrl,
                    "Google refuses the mail scope in the device code sign-in; leave it out");
        }
        if (method == SignInMethod::MicrosoftAppOnly) {
            need(MailboxSetting::ClientSecret, settings_.clientSecret,
                 "a Microsoft app-only sign-in proves the application with its client secret");
            for (MailboxSetting field : {MailboxSetting::AuthorizeUrl, MailboxSetting::DeviceUrl}) {
                if (!value(field).empty())
                    invalid(field,
                            "an app-only sign-in has no person signing in and no use for it");
            }
        }
        return sorted();
    }

private:
    std::string value(MailboxSetting field) const {
        // std::get throws when the row's value is not a string, so callers pass only Text rows.
        return std::get<std::string>(settingRow(field).access.get(all_));
    }

    void tenant() {
        const std::string& tenant = settings_.tenant;
        if (!isMicrosoft(settings_.method)) {
            if (!tenant.empty())
                invalid(MailboxSetting::Tenant, "only a Microsoft sign-in has a tenant");
            return;
        }
        // An app-only sign-in refuses an empty or well-known tenant and returns at once, so only
        // one tenant fault is reported; a GUID or a domain then goes on to the general test below.
        if (settings_.method == SignInMethod::MicrosoftAppOnly) {
            if (tenant.empty()) {
                missing(MailboxSetting::Tenant,
                        "a Microsoft app-only sign-in needs the office's own tenant: its id or "
                        "its domain, such as contoso.onmicrosoft.com");
                return;
            }
            if (isWellKnownTenant(tenant)) {
                invalid(MailboxSetting::Tenant,
                        "a Microsoft app-only sign-in needs the office's own tenant (its id or "
                        "its domain), not \"" +
                            tenant + "\"");
                return;
            }
        }
        // For every other Microsoft method an empty tenant is allowed; anything that is not well
        // known, a GUID or a domain name is invalid.
        if (tenant.empty() || isWellKnownTenant(tenant) || isGuid(tenant) || isDomainName(tenant))
            return;
        // A tenant that already failed its row rule in the first pass, such as one with a space,
        // is not reported a second time.
        if (std::none_of(faults_.begin(), faults_.end(), [](const MailboxSettingFault& f) {
                return f.field == MailboxSetting::Tenant;
            })) {
            invalid(MailboxSetting::Tenant,
                    "\"" + tenant +
                        "\" is not a tenant: use common, organizations, consumers, the tenant's "
                        "id (a GUID) or its domain");
        }
    }

    void need(MailboxSetting field, const std::string& value, std::string reason) {
        if (value.empty()) missing(field, std::move(reason));
    }
    void missing(MailboxSetting field, std::string reason) {
        faults_.push_back({field, Kind::Missing, std::move(reason)});
    }
    void invalid(MailboxSetting field, std::string reason) {
        faults_.push_back({field, Kind::Invalid, std::move(reason)});
    }

    std::vector<MailboxSettingFault> sorted() {
        // Stable sorting by the enum, whose order is the table's, keeps the faults of one setting
        // in the order they were found.
        std::stable_sort(faults_.begin(), faults_.end(),
                         [](const MailboxSettingFault& a, const MailboxSettingFault& b) {
                             return a.field < b.field;
                         });
        return std::move(faults_);
    }

    // References to the caller's settings: a Checker must not outlive them, which holds for the
    // temporary in checkMailboxSettings.
    const MailboxSettings& all_;
    const SignInSettings& settings_;
    std::vector<MailboxSettingFault> faults_;
};

}  // namespace

std::vector<MailboxSettingFault> checkMailboxSettings(const MailboxSettings& settings) {
    return Checker(settings).run();
}
