/*
 * Chooses a message's recipient lines for DistributeRecipients. A Distribution object holds the
 * headers, mailbox entry, configuration, domain marker and line writer by reference, and each of
 * its mode methods adds lines through write, which both emits a line and records it with its
 * reason in result. The function runs the steps of the effective distribution mode. For the stamp
 * and custom-field modes it then runs the To/Cc/Bcc scan when nothing was counted. Last, when the
 * count is still zero, it writes the mailbox's own recipients. result.recipientCount, read after
 * each stage, is what decides whether the next stage runs.
 */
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

// Lives only for one DistributeRecipients call: every member is a reference to that call's
// arguments, so it must not outlive them.
class Distribution {
public:
    Distribution(VqHeaders& headers, const MailboxEntry& mailbox, const ConfigRecord& config,
                 const std::optional<std::string>& marker, const LineWriter& writeLine)
        : headers_(headers),
          mailbox_(mailbox),
          config_(config),
          marker_(marker),
          writeLine_(writeLine) {}

    // Filled as the steps run; DistributeRecipients reads recipientCount between steps to pick the
    // fall-backs and returns the whole result by value.
    DistributionResult result;

    // Without a marker no header address counts as an office address, so every marker-based step
    // writes nothing; the test is a substring search, so the marker may match anywhere in the
    // address.
    bool passesMarker(std::string_view address) const {
        return marker_ && address.find(*marker_) != std::string_view::npos;
    }

    // Writes a header address; false when it was kept off the file.
    bool writeHeaderAddress(std::string_view address, std::string reason) {
        // Such an address is neither written nor recorded in result.chosen, and every caller then
        // leaves the count alone.
        if (AddressText::hasControlCharacter(address)) return false;
        write(address, std::move(reason));
        return true;
    }

    void writeIfNotEmpty(std::string_view text, const std::string& reason) {
        if (!text.empty()) write(text, reason);
    }

    void writeListEntry(const DistributionEntry& entry, const std::string& why) {
        writeIfNotEmpty(entry.recipient.view(), why + ": the list entry's recipient");
        writeIfNotEmpty(entry.alternateRecipient.view(),
                        why + ": the list entry's alternate recipient");
    }

    std::string markerText() const { return marker_ ? *marker_ : std::string(); }

    // The upper-cased address of a Received field's "for" clause, when it names a valid mailbox.
    std::optional<std::string> stampAddress(int n) {
        // n counts from 1, as receivedScan's loop and secondReceived's call with 2 show.
        VqStamp stamp(headers_.ReceivedAt(n));
        stamp.Parse();
        VqMailbox mailbox(stamp.For());
        mailbox.Parse();
        if (!mailbox.IsValid()) return std::nullopt;
        return AddressText::address(mailbox.LocalPart(), mailbox.Domain());
    }

    // Each Received field whose "for" address holds the marker adds one line and one to the count,
    // taken in the fields' order.
    void receivedScan() {
        if (!headers_.HasReceived()) return;
        const int count = headers_.NumReceived();
        for (int n = 1; n <= count; ++n) {
            auto address = stampAddress(n);
            if (address && passesMarker(*address) &&
                writeHeaderAddress(*address, "Received field " + std::to_string(n) +
                                                 " is \"for\" it, which holds the office domain " +
                                                 markerText())) {
                ++result.recipientCount;
            }
        }
    }

    // Calls visit for every mailbox of To, then Cc, then Bcc, each list from its last address to
    // its first, with the field's name; groups are passed over.
    template <typename Visit>
    void eachHeaderMailbox(Visit visit) {
        // A missing field becomes a null entry that the loop passes over, so a header without To,
        // Cc and Bcc visits nothing.
        VqAddressList* lists[3] = {headers_.HasTo() ? &headers_.To() : nullptr,
                                   headers_.HasCc() ? &headers_.Cc() : nullptr,
                                   headers_.HasBcc() ? &headers_.Bcc() : nullptr};
        constexpr const char* kFieldNames[3] = {"To", "Cc", "Bcc"};
        for (int field = 0; field < 3; ++field) {
            VqAddressList* list = lists[field];
            if (list == nullptr) continue;
            // Backwards within each list: for To "A, B, C" the visits go C, B, A.
            for (int i = list->NumAddresses() - 1; i >= 0; --i) {
                VqAddress& address = list->AddressAt(i);
                if (!address.IsMailbox()) continue;
                visit(static_cast<VqMailbox&>(address), std::string(kFieldNames[field]));
            }
        }
    }

    void headerFallBack() {
        // Marks the address fields as consulted even when none of their addresses passes the
        // marker.
        result.fromAddressHeaders = true;
        eachHeaderMailbox([this](VqMailbox& mailbox, const std::string& field) {
            // Invalid mailboxes are skipped here, unlike in toCcBcc, which compares every mailbox.
            if (!mailbox.IsValid()) return;
            std::string address = AddressText::address(mailbox.LocalPart(), mailbox.Domain());
            if (passesMarker(address) &&
                writeHeaderAddress(address, "the mode's own rule found none; the " + field +
                                                " address holds the office domain " +
                                                markerText())) {
                ++result.recipientCount;
            }
        });
    }

    void customField() {
        // FieldAt(3) is the fourth field, so a header with fewer than four fields gives nothing.
        if (headers_.NumFields() < 4) return;
        VqField field(headers_.FieldAt(3));
        field.Parse();
        std::string body = AddressText::upper(AddressText::view(field.FieldBodyStr()));
        if (!marker_) return;
        std::size_t at = body.find(*marker_);
        // The marker must be found after the body's first character; a body that starts with it is
        // refused.
        if (at == std::string::npos || at == 0) return;
        // The written line is the body from its fourth character on: with the marker "@DOM", the
        // body "XY:ANN@DOM" gives "ANN@DOM"; a body shorter than three characters gives an empty
        // line.
        std::string_view line = std::string_view(body).substr(body.size() < 3 ? body.size() : 3);
        const std::string name(AddressText::view(field.FieldNameStr()));
        if (writeHeaderAddress(line, "the fourth header field (" + name +
                                         ") holds the office domain " + markerText())) {
            // Set rather than added: this step names at most one recipient.
            result.recipientCount = 1;
        }
    }

    // Only the second Received field is read; the first and any later ones are ignored.
    void secondReceived() {
        if (headers_.NumReceived() < 2) return;
        auto address = stampAddress(2);
        if (address && passesMarker(*address) &&
            writeHeaderAddress(*address,
                               "the second Received field is \"for\" it, which holds "
                               "the office domain " +
                                   markerText())) {
            result.recipientCount = 1;
        }
    }

    void receivedUseList() {
        if (!headers_.HasReceived()) return;
        auto address = stampAddress(1);
        if (!address) return;
        for (const DistributionEntry& entry : config_.distribution) {
            // An exact comparison with stampAddress's upper-cased form, so a list address matches
            // only when it is written exactly that way.
            if (entry.receivedEmail.view() == *address) {
                writeListEntry(entry, "the first Received field is \"for\" " + *address +
                                          ", a received address of the distribution list");
                // Only the first matching entry is used, and the count becomes 1 whether or not
                // that entry's recipients were empty.
                result.recipientCount = 1;
                return;
            }
        }
    }

    void toCcBcc() {
        result.fromAddressHeaders = true;
        eachHeaderMailbox([this](VqMailbox& mailbox, const std::string& field) {
            std::string address = AddressText::address(mailbox.LocalPart(), mailbox.Domain());
            std::string name = AddressText::name(mailbox.FullName());
            for (const DistributionEntry& entry : config_.distribution) {
                if (entry.receivedEmail.view() != address) continue;
                // With the name check on, the mailbox's display name must contain the entry's
                // friendly name; otherwise the next entry with the same address is tried.
                if (entry.checkFriendlyName != 0 &&
                    name.find(entry.friendlyName.view()) == std::string::npos) {
                    continue;
                }
                // One for each header mailbox that matches an entry, so the count can exceed one.
                ++result.recipientCount;
                std::string why = "the " + field + " address " + address +
                                  " is a received address of the distribution list";
                if (entry.checkFriendlyName != 0) {
                    why += " (with the name \"" + std::string(entry.friendlyName.view()) + "\")";
                }
                writeListEntry(entry, why);
                // The first matching entry alone serves this mailbox; returning moves the visit on
                // to the next mailbox.
                return;
            }
        });
    }

    // `why` says whether this is the mode's rule (Default) or the fall-back of the others.
    void mailboxFallBack(const std::string& why) {
        writeIfNotEmpty(mailbox_.recipient.view(), why + ": the mailbox's recipient");
        writeIfNotEmpty(mailbox_.alternateRecipient.view(),
                        why + ": the mailbox's alternate recipient");
    }

private:
    // Every written line goes to the caller's writer and to result.chosen in the same order.
    void write(std::string_view line, std::string reason) {
        writeLine_(line);
        result.chosen.push_back({std::string(line), std::move(reason)});
    }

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
            // When the fourth field yields nothing, every Received field is tried before the
            // address fields.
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
            // ToCcBcc has already read the address fields and Default reads none, so neither mode
            // gets the marker-based fall-back.
            headerFallBack = false;
            break;
        case DistributionMode::Default:
            headerFallBack = false;
            break;
    }
    if (headerFallBack && d.result.recipientCount == 0) d.headerFallBack();
    log("Extra log 8");
    // The mailbox's recipients are written without touching the count, so a returned 0 still means
    // no recipient came from the header.
    if (d.result.recipientCount == 0) {
        const bool byMode =
            effectiveDistributionMode(mailbox.distributionMode) == DistributionMode::Default;
        // Default always reaches this point; the other modes reach it only when their steps and
        // fall-backs counted nothing, and the reason text tells the two cases apart.
        d.mailboxFallBack(byMode ? "the Default mode" : "no address found in the header");
    }
    return d.result;
}
