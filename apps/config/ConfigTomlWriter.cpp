#include "apps/config/ConfigTomlWriter.h"

#include <toml++/toml.h>

#include <cstdio>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "apps/config/ConfigTomlSchema.h"
#include "engine/config/DistributionField.h"
#include "engine/config/DistributionMode.h"
#include "engine/config/MailboxField.h"
#include "engine/config/SignInField.h"
#include "engine/config/TrustField.h"
#include "engine/text/Utf8Text.h"

namespace {

namespace schema = ConfigTomlSchema;
using Passwords = ConfigTomlWriter::Passwords;

// Writes `key = value` lines; values are formatted by the TOML library so quoting and escapes
// are always valid.
class TomlLines {
public:
    void comment(std::string_view text) { out_ << "# " << text << '\n'; }
    void blank() { out_ << '\n'; }
    void header(std::string_view text) { out_ << text << '\n'; }
    // The start of one element of an array of tables, with the slot it fills.
    void slot(std::string_view array, std::size_t index) {
        out_ << "\n[[" << array << "]]\n# slot " << index << '\n';
    }

    void text(std::string_view key, std::string_view bytes) {
        out_ << key << " = ";
        if (Utf8Text::isValid(bytes)) {
            out_ << toml::value<std::string>(std::string(bytes));
        } else {
            out_ << "{ " << schema::kBytesKey << " = \"" << Utf8Text::hex(bytes) << "\" }";
        }
        out_ << '\n';
    }
    void flag(std::string_view key, bool value) {
        out_ << key << " = " << (value ? "true" : "false") << '\n';
    }
    void integer(std::string_view key, long long value) { out_ << key << " = " << value << '\n'; }
    void interval(std::string_view key, const ConfigTime& time) {
        out_ << key << " = ";
        if (auto hms = schema::canonicalHms(time)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", (*hms)[0], (*hms)[1], (*hms)[2]);
            out_ << '"' << buffer << '"';
        } else {
            out_ << "{ " << schema::kIntervalValueKey << " = " << toml::value<double>(time.value)
                 << ", " << schema::kIntervalStatusKey << " = " << time.status << " }";
        }
        out_ << '\n';
    }
    void password(std::string_view key, std::string_view bytes, Passwords passwords) {
        if (bytes.empty() || passwords == Passwords::Include) {
            text(key, bytes);
        } else if (passwords == Passwords::Mask) {
            text(key, schema::kMaskedPassword);
        }
    }

    // A field of a list slot, written as its kind (see visitMailboxFields) reads in TOML.
    void value(std::string_view key, std::uint8_t flag) { this->flag(key, flag != 0); }
    template <std::size_t N>
    void value(std::string_view key, const FixedText<N>& text) {
        this->text(key, text.view());
    }
    void value(std::string_view key, std::int32_t kilobytes) { integer(key, kilobytes); }
    void value(std::string_view key, std::uint32_t mode) { text(key, distributionModeLabel(mode)); }

    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

template <typename Slot, std::size_t N>
std::size_t usedSlots(const std::array<Slot, N>& slots) {
    std::size_t used = N;
    while (used > 0 && slots[used - 1] == Slot{}) --used;
    return used;
}

// The sign-in settings of a mailbox that does not use its password.
void writeSignIn(TomlLines& toml, const SignInSettings& settings, Passwords passwords) {
    if (!usesOAuth2(settings.method)) return;
    visitSignInFields(settings, [&](SignInField field, const auto& value) {
        std::string_view key = fieldInfo(field).tomlKey;
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, SignInMethod>) {
            toml.text(key, signInMethodKey(value));
        } else if (value.empty()) {
            // The provider kind's default, or no secret.
        } else if (field == SignInField::ClientSecret) {
            toml.password(key, value, passwords);
        } else {
            toml.text(key, value);
        }
    });
}

}  // namespace

std::string ConfigTomlWriter::write(const ConfigRecord& record, Passwords passwords,
                                    const SignInList& signIns, const TrustSettings& trust) {
    const std::string_view caFileKey = fieldInfo(TrustField::CaFile).tomlKey;
    TomlLines toml;
    toml.comment("VelquorinMail configuration (VLQRIN.CFG).");
    if (passwords == Passwords::Omit) {
        toml.comment("Passwords are left out: importing keeps the stored password of the same");
        toml.comment("mailbox (same server and user name) and the stored dial-up password;");
        toml.comment("client secrets (oauth_client_secret) are kept the same way.");
    }
    toml.blank();

    toml.header("[connection]");
    toml.comment("type: \"dialup\" (dial-up entry), \"manual\" (dialer run by hand) or \"lan\"");
    std::uint32_t type = record.connectionType;
    if (type >= schema::kConnectionTypes.size()) type = 0;  // acts as dial-up
    toml.text(schema::kType, schema::kConnectionTypes[type]);
    toml.text(schema::kDialupEntry, record.dialupEntry.view());
    toml.text(schema::kDialupUser, record.dialupUser.view());
    toml.password(schema::kDialupPassword, record.dialupPassword.view(), passwords);
    if (!record.dialupDomain.empty()) toml.text(schema::kDialupDomain, record.dialupDomain.view());
    toml.text(schema::kSmtpServer, record.smtpServer.view());
    toml.interval(schema::kCheckInterval, record.checkInterval);
    toml.interval(schema::kRetryInterval, record.retryInterval);
    if (!trust.defaultCaFile.empty()) toml.text(caFileKey, trust.defaultCaFile);

    std::size_t mailboxes = usedSlots(record.mailboxes);
    for (std::size_t i = 0; i < mailboxes; ++i) {
        const MailboxEntry& m = record.mailboxes[i];
        toml.slot(schema::kMailboxes, i);
        visitMailboxFields(m, [&](MailboxField field, const auto& value) {
            std::string_view key = fieldInfo(field).tomlKey;
            if (field == MailboxField::Password) {
                toml.password(key, m.password.view(), passwords);
            } else {
                toml.value(key, value);
            }
        });
        if (!m.server.empty()) writeSignIn(toml, signIns.find(m), passwords);
        const std::string caFile = trust.ownCaFile(m.server.view(), m.mailbox.view());
        if (!m.server.empty() && !caFile.empty()) toml.text(caFileKey, caFile);
    }

    std::size_t entries = usedSlots(record.distribution);
    for (std::size_t i = 0; i < entries; ++i) {
        const DistributionEntry& d = record.distribution[i];
        toml.slot(schema::kDistribution, i);
        visitDistributionFields(d, [&](DistributionField field, const auto& value) {
            toml.value(fieldInfo(field).tomlKey, value);
            if (field == DistributionField::FriendlyName &&
                d.checkFriendlyName != (d.friendlyName.empty() ? 0 : 1)) {
                toml.flag(schema::kCheckFriendlyName, d.checkFriendlyName != 0);
            }
        });
    }
    return toml.str();
}
