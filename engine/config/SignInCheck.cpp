/*
 * Checks a mailbox's sign-in settings and returns every fault it finds, each tagged Missing or
 * Invalid, with a reason that does not name the field. checkSignIn builds a Checker over the
 * settings and runs it once. run first checks the form of each text field, then the rules of the
 * chosen method, collecting faults in faults_. tenant() reads faults_ so it does not add a second
 * tenant fault, which is why it must run after the form pass. sorted() orders the faults by the
 * fields' table order and moves them out.
 */
#include "engine/config/SignInCheck.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "engine/text/AsciiCase.h"
#include "engine/text/Utf8Text.h"

namespace {

using Kind = SignInFault::Kind;

bool isControl(char c) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes 0x00 to 0x1F and DEL count as control characters; bytes at or above 0x80 are left to
    // the UTF-8 check.
    return byte < 0x20 || byte == 0x7F;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 8-4-4-4-12 hexadecimal digits, as Microsoft writes a tenant's id.
bool isGuid(std::string_view text) {
    // 36 is 32 hex digits plus 4 dashes; digits of either letter case are accepted.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Dashes at 8, 13, 18 and 23 give groups of 8, 4, 4, 4 and 12 digits.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHexDigit(text[i])) return false;
    }
    return true;
}

// Labels of letters, digits and inner hyphens, at least two of them: contoso.onmicrosoft.com.
bool isDomainName(std::string_view text) {
    // 253 is the whole name's limit; each label's limit of 63 is checked below.
    if (text.empty() || text.size() > 253) return false;
    std::size_t labels = 0;
    std::size_t start = 0;
    // The <= lets the label after the final dot be checked, so "a.com." yields an empty last label
    // and fails, as ".com" and "a..com" do.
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
        // After the last label, end is text.size(), so start moves past it and the loop ends.
        start = end + 1;
    }
    // A single label such as "contoso" is refused; "contoso.com" has two labels and passes.
    return labels >= 2;
}

bool isWellKnownTenant(std::string_view tenant) {
    // Compared without letter case, so "Common" counts as a well-known tenant.
    std::string lower = AsciiCase::lower(tenant);
    return lower == "common" || lower == "organizations" || lower == "consumers";
}

// The reason a URL cannot be used, or empty. Tokens and secrets travel to it: only TLS, or the
// machine itself, where a local stand-in of the provider runs.
std::string urlFault(std::string_view url) {
    const std::string lower = AsciiCase::lower(url);
    std::string_view rest;
    bool secure = false;
    // The scheme is matched without letter case, but rest is cut from the url as given.
    if (lower.starts_with("https://")) {
        rest = std::string_view(url).substr(8);
        secure = true;
    } else if (lower.starts_with("http://")) {
        rest = std::string_view(url).substr(7);
    } else {
        return "must be an https:// URL";
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // An '@' in the authority means a user name, and possibly a password, is present.
    if (authority.find('@') != std::string_view::npos)
        return "must not carry a user name or password";
    std::string_view host = authority;
    // A bracketed IPv6 host keeps its brackets, so "[::1]:8080" gives "[::1]"; without a closing
    // bracket, npos + 1 is 0 and the host comes out empty.
    if (host.starts_with('[')) {
        host = host.substr(0, host.find(']') + 1);
    } else {
        // Otherwise the port after the first colon is dropped: "localhost:9000" gives "localhost".
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return "has no host name";
    // Over https any host passes; the host test below applies to http only.
    if (secure) return {};
    std::string hostLower = AsciiCase::lower(host);
    // Only these three spellings pass; any other 127.x address, or a name that resolves to this
    // machine, is refused.
    if (hostLower == "127.0.0.1" || hostLower == "localhost" || hostLower == "[::1]") return {};
    return "must be an https:// URL (http:// is only for 127.0.0.1 or localhost)";
}

class Checker {
public:
    explicit Checker(const SignInSettings& settings) : settings_(settings) {}

    std::vector<SignInFault> run() {
        // The form of every text field is checked first, whatever the method, so tenant() can see
        // whether a Tenant fault was already recorded.
        visitSignInFields(settings_, [&](SignInField field, const auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                text(field, value);
        });
        const SignInMethod method = settings_.method;
        // For a method that is not OAuth2, any filled text field is a fault and no other rule
        // applies; the form faults found above still stand.
        if (!usesOAuth2(method)) {
            visitSignInFields(settings_, [&](SignInField field, const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                    if (!value.empty())
                        invalid(field,
                                "only an OAuth2 sign-in uses it (this mailbox signs in "
                                "with its password)");
                }
            });
            return sorted();
        }
        // From here on the method uses OAuth2, and every OAuth2 method needs a client id.
        need(SignInField::ClientId, settings_.clientId,
             "an OAuth2 sign-in needs the client id of the application the office registered "
             "at the provider");
        tenant();
        if (method == SignInMethod::OAuth2Custom) {
            need(SignInField::TokenUrl, settings_.tokenUrl,
                 "a custom OAuth2 sign-in needs the provider's token endpoint");
            need(SignInField::Scope, settings_.scope,
                 "a custom OAuth2 sign-in needs the scope that grants POP3 access");
            // Either endpoint satisfies this rule; when both are empty, the fault is filed under
            // AuthorizeUrl.
            if (settings_.authorizeUrl.empty() && settings_.deviceUrl.empty()) {
                missing(SignInField::AuthorizeUrl,
                        "a custom OAuth2 sign-in needs the authorize endpoint (browser sign-in) "
                        "or the device code endpoint");
            }
        }
        if (method == SignInMethod::OAuth2Google && !settings_.deviceUrl.empty()) {
            invalid(SignInField::DeviceUrl,
                    "Google refuses the mail scope in the device code sign-in; leave it out");
        }
        if (method == SignInMethod::MicrosoftAppOnly) {
            need(SignInField::ClientSecret, settings_.clientSecret,
                 "a Microsoft app-only sign-in proves the application with its client secret");
            // value(field) looks each member up by its enumerator, so this loop can walk a list of
            // fields.
            for (SignInField field : {SignInField::AuthorizeUrl, SignInField::DeviceUrl}) {
                if (!value(field).empty())
                    invalid(field,
                            "an app-only sign-in has no person signing in and no use for it");
            }
        }
        return sorted();
    }

private:
    // Finds the member by visiting every field; field must be a text field, because Method is not
    // a std::string and found would then stay null.
    const std::string& value(SignInField field) const {
        const std::string* found = nullptr;
        visitSignInFields(settings_, [&](SignInField f, const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                if (f == field) found = &v;
            }
        });
        return *found;
    }

    // The rules of every text: its limit, no control characters, no spaces but in the scope, and
    // a usable URL.
    void text(SignInField field, const std::string& value) {
        const FieldInfo<SignInField>& info = fieldInfo(field);
        // An empty text passes here; whether the field is needed is left to the method's rules.
        if (value.empty()) return;
        // The checks run in order and only the first that fails is reported, so each field gets at
        // most one form fault: a client id over its limit is reported as too long, whatever it
        // holds.
        if (value.size() > info.storedLimit) {
            invalid(field, "too long: " + std::to_string(value.size()) + " bytes, at most " +
                               std::to_string(info.storedLimit));
        } else if (!Utf8Text::isValid(value)) {
            invalid(field, "must be UTF-8 text");
        } else if (std::any_of(value.begin(), value.end(), isControl)) {
            invalid(field, "must not contain control characters (line breaks, tabs, NUL)");
        } else if (field != SignInField::Scope && field != SignInField::ClientSecret &&
                   value.find(' ') != std::string::npos) {
            invalid(field, "must not contain spaces");
        } else if (field == SignInField::AuthorizeUrl || field == SignInField::TokenUrl ||
                   field == SignInField::DeviceUrl) {
            if (std::string fault = urlFault(value); !fault.empty())
                invalid(field, "\"" + value + "\" " + fault);
        }
    }

    void tenant() {
        const std::string& tenant = settings_.tenant;
        // Only a Microsoft method may have a tenant.
        if (!isMicrosoft(settings_.method)) {
            if (!tenant.empty())
                invalid(SignInField::Tenant, "only a Microsoft sign-in has a tenant");
            return;
        }
        // App-only needs a specific tenant: the well-known names are refused with their own
        // reason, and the form test below is skipped.
        if (settings_.method == SignInMethod::MicrosoftAppOnly) {
            if (tenant.empty()) {
                missing(SignInField::Tenant,
                        "a Microsoft app-only sign-in needs the office's own tenant: its id or "
                        "its domain, such as contoso.onmicrosoft.com");
                return;
            }
            if (isWellKnownTenant(tenant)) {
                invalid(SignInField::Tenant,
                        "a Microsoft app-only sign-in needs the office's own tenant (its id or "
                        "its domain), not \"" +
                            tenant + "\"");
                return;
            }
        }
        // An empty tenant is allowed for the other Microsoft methods; passing any of the four form
        // tests ends the check.
        if (tenant.empty() || isWellKnownTenant(tenant) || isGuid(tenant) || isDomainName(tenant))
            return;
        // When the form pass already reported the tenant, for instance for a space in it, no
        // second Tenant fault is added.
        if (std::none_of(faults_.begin(), faults_.end(),
                         [](const SignInFault& f) { return f.field == SignInField::Tenant; })) {
            invalid(SignInField::Tenant,
                    "\"" + tenant +
                        "\" is not a tenant: use common, organizations, consumers, the tenant's "
                        "id (a GUID) or its domain");
        }
    }

    void need(SignInField field, const std::string& value, std::string reason) {
        if (value.empty()) missing(field, std::move(reason));
    }
    void missing(SignInField field, std::string reason) {
        faults_.push_back({field, Kind::Missing, std::move(reason)});
    }
    void invalid(SignInField field, std::string reason) {
        faults_.push_back({field, Kind::Invalid, std::move(reason)});
    }

    // stable_sort keeps the faults of one field in the order they were found, such as a DeviceUrl
    // form fault before the Google one.
    std::vector<SignInFault> sorted() {
        std::stable_sort(faults_.begin(), faults_.end(),
                         [](const SignInFault& a, const SignInFault& b) {
                             return fieldIndex(a.field) < fieldIndex(b.field);
                         });
        return std::move(faults_);
    }

    // A reference, so the settings must outlive the Checker; checkSignIn keeps both within one
    // expression.
    const SignInSettings& settings_;
    std::vector<SignInFault> faults_;
};

}  // namespace

std::vector<SignInFault> checkSignIn(const SignInSettings& settings) {
    return Checker(settings).run();
}
