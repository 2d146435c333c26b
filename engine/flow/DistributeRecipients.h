// DistributeRecipients: chooses the local recipients of one downloaded message from its header
// block, by the mailbox's distribution mode, and writes them as the recipient lines of its queue
// pair.
//
// Office addresses are recognised by the domain marker (an upper-cased header address that holds
// it belongs to the office) or by the distribution list, which maps an address the mail was sent
// to onto configured recipients. When nothing is found the mailbox's own recipient and alternate
// recipient are written. A header address holding a control character is never written (nor
// counted): it could add lines to the recipient file. Groups in To, Cc and Bcc are passed over;
// display names are compared as written (encoded words are not decoded).
//
// Called by the download session on the POP3 worker thread, once per queued message.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/RoadRecorder.h"

class VqHeaders;
struct ConfigRecord;
struct MailboxEntry;

struct DistributionResult {
    // Recipients found by the mode's own steps; 0 when only the mailbox's fall-back was written.
    int recipientCount = 0;
    // The To, Cc and Bcc fields were consulted: the session then remembers the message id.
    bool fromAddressHeaders = false;
    // Every line written, in order, with the rule that chose it (for the road journal).
    std::vector<RoadRecipient> chosen;
};

using LineWriter = std::function<void(std::string_view)>;

// `writeLine` receives each recipient line without its LF; `log` receives the "Extra log" texts.
DistributionResult DistributeRecipients(VqHeaders& headers, const MailboxEntry& mailbox,
                                        const ConfigRecord& config,
                                        const std::optional<std::string>& marker,
                                        const LineWriter& writeLine, const LineWriter& log);
