#include "engine/flow/DistributeRecipients.h"

#include "engine/config/ConfigRecord.h"
#include "engine/config/DistributionMode.h"
#include "engine/text/AddressText.h"
#include "message/VqAddressList.h"
#include "message/VqField.h"
#include "message/VqHeaders.h"
#include "message/VqMailbox.h"
#include "message/VqStamp.h"

namespace {

class Distribution {
public:
    Distribution(VqHeaders& headers, const MailboxEntry& mailbox, const ConfigRecord& config,
                 const std::optional<std::string>& marker, const LineWriter& writeLine)
        : headers_(headers),
          mailbox_(mailbox),
          config_(config),
          marker_(marker),
          writeLine_(writeLine) {}

    DistributionResult result;

    bool passesMarker(std::string_view address) const {
        return marker_ && address.find(*marker_) != std::string_view::npos;
    }

    // Writes a header address; false when it was kept off the file.
    bool writeHeaderAddress(std::string_view address) {
        if (AddressText::hasControlCharacter(address)) return false;
        writeLine_(address);
        return true;
    }

    void writeIfNotEmpty(std::string_view text) {
        if (!text.empty()) writeLine_(text);
    }

    void writeListEntry(const DistributionEntry& entry) {
        writeIfNotEmpty(entry.recipient.view());
        writeIfNotEmpty(entry.alternateRecipient.view());
    }

    // The upper-cased address of a Received field's "for" clause, when it names a valid mailbox.
    std::optional<std::string> stampAddress(int n) {
        VqStamp stamp(headers_.ReceivedAt(n));
        stamp.Parse();
        VqMailbox mailbox(stamp.For());
        mailbox.Parse();
        if (!mailbox.IsValid()) return std::nullopt;
        return AddressText::address(mailbox.LocalPart(), mailbox.Domain());
    }

    void receivedScan() {
        if (!headers_.HasReceived()) return;
        const int count = headers_.NumReceived();
        for (int n = 1; n <= count; ++n) {
            auto address = stampAddress(n);
            if (address && passesMarker(*address) && writeHeaderAddress(*address)) {
                ++result.recipientCount;
            }
        }
    }

    // Calls visit for every mailbox of To, then Cc, then Bcc, each list from its last address to
    // its first; groups are passed over.
    template <typename Visit>
    void eachHeaderMailbox(Visit visit) {
        VqAddressList* lists[3] = {headers_.HasTo() ? &headers_.To() : nullptr,
                                   headers_.HasCc() ? &headers_.Cc() : nullptr,
                                   headers_.HasBcc() ? &headers_.Bcc() : nullptr};
        for (VqAddressList* list : lists) {
            if (list == nullptr) continue;
            for (int i = list->NumAddresses() - 1; i >= 0; --i) {
                VqAddress& address = list->AddressAt(i);
                if (!address.IsMailbox()) continue;
                visit(static_cast<VqMailbox&>(address));
            }
        }
    }

    void headerFallBack() {
        result.fromAddressHeaders = true;
        eachHeaderMailbox([this](VqMailbox& mailbox) {
            if (!mailbox.IsValid()) return;
            std::string address = AddressText::address(mailbox.LocalPart(), mailbox.Domain());
            if (passesMarker(address) && writeHeaderAddress(address)) ++result.recipientCount;
        });
    }

    void customField() {
        if (headers_.NumFields() < 4) return;
        VqField field(headers_.FieldAt(3));
        field.Parse();
        std::string body = AddressText::upper(AddressText::view(field.FieldBodyStr()));
        if (!marker_) return;
        std::size_t at = body.find(*marker_);
        if (at == std::string::npos || at == 0) return;
        std::string_view line = std::string_view(body).substr(body.size() < 3 ? body.size() : 3);
        if (writeHeaderAddress(line)) result.recipientCount = 1;
    }

    void secondReceived() {
        if (headers_.NumReceived() < 2) return;
        auto address = stampAddress(2);
        if (address && passesMarker(*address) && writeHeaderAddress(*address)) {
            result.recipientCount = 1;
        }
    }

    void receivedUseList() {
        if (!headers_.HasReceived()) return;
        auto address = stampAddress(1);
        if (!address) return;
        for (const DistributionEntry& entry : config_.distribution) {
            if (entry.receivedEmail.view() == *address) {
                writeListEntry(entry);
                result.recipientCount = 1;
                return;
            }
        }
    }

    void toCcBcc() {
        result.fromAddressHeaders = true;
        eachHeaderMailbox([this](VqMailbox& mailbox) {
            std::string address = AddressText::address(mailbox.LocalPart(), mailbox.Domain());
            std::string name = AddressText::name(mailbox.FullName());
            for (const DistributionEntry& entry : config_.distribution) {
                if (entry.receivedEmail.view() != address) continue;
                if (entry.checkFriendlyName != 0 &&
                    name.find(entry.friendlyName.view()) == std::string::npos) {
                    continue;
                }
                ++result.recipientCount;
                writeListEntry(entry);
                return;
            }
        });
    }

    void mailboxFallBack() {
        writeIfNotEmpty(mailbox_.recipient.view());
        writeIfNotEmpty(mailbox_.alternateRecipient.view());
    }

private:
    VqHeaders& headers_;
    const MailboxEntry& mailbox_;
    const ConfigRecord& config_;
    const std::optional<std::string>& marker_;
    const LineWriter& writeLine_;
};

}  // namespace

DistributionResult DistributeRecipients(VqHeaders& headers, const MailboxEntry& mailbox,
                                        const ConfigRecord& config,
                                        const std::optional<std::string>& marker,
                                        const LineWriter& writeLine, const LineWriter& log) {
    Distribution d(headers, mailbox, config, marker, writeLine);
    // The modes that read stamps or a custom field turn to the address fields when those gave
    // nothing.
    bool headerFallBack = true;
    switch (effectiveDistributionMode(mailbox.distributionMode)) {
        case DistributionMode::CustomField:
            log("Extra log 2");
            d.customField();
            if (d.result.recipientCount == 0) d.receivedScan();
            break;
        case DistributionMode::ReceivedHeader:
            log("Extra log 3");
            d.receivedScan();
            break;
        case DistributionMode::SecondReceivedHeader:
            log("Extra log 4");
            d.secondReceived();
            break;
        case DistributionMode::ReceivedHeaderUseList:
            log("Extra log 5");
            d.receivedUseList();
            break;
        case DistributionMode::ToCcBccHeader:
            log("Extra log 7");
            d.toCcBcc();
            headerFallBack = false;
            break;
        case DistributionMode::Default:
            headerFallBack = false;
            break;
    }
    if (headerFallBack && d.result.recipientCount == 0) d.headerFallBack();
    log("Extra log 8");
    if (d.result.recipientCount == 0) d.mailboxFallBack();
    return d.result;
}
