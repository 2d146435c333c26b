/*
 * Brings up the sandbox's local servers in a fixed order: a certificate authority in <folder>/ca,
 * then Dovecot in <folder>/pop3 using that authority, with each mailbox added and its samples
 * placed, and last smtp-sink in <folder>/smtp. Start stops at the first failure and sets the error
 * text with the failing server's name. Servers already started keep running until Stop(), which
 * the destructor also calls.
 */
#include "sandbox/SandboxServers.h"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Errors from creating the folders or from chmod are ignored. The path comes back unchanged so it
// can be passed straight on.
std::string MakeFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

bool SandboxServers::Start(const std::string& folder, const std::vector<SandboxMailbox>& mailboxes,
                           const SandboxSamples& samples) {
    if (!authority.Create(MakeFolder(folder + "/ca"))) {
        error = "certificate authority: " + authority.Error();
        return false;
    }
    DovecotOptions options;
    options.enableLast = true;  // the office mailbox keeps its mail and reads on after LAST
    if (!dovecot.Start(MakeFolder(folder + "/pop3"), authority, options)) {
        error = "Dovecot: " + dovecot.Error();
        return false;
    }
    for (const SandboxMailbox& mailbox : mailboxes) {
        if (!dovecot.AddUser(mailbox.name, mailbox.password)) {
            error = "Dovecot: cannot add the mailbox " + mailbox.name;
            return false;
        }
        const auto found = samples.byMailbox.find(mailbox.name);
        // A mailbox with no samples is left empty.
        if (found == samples.byMailbox.end()) continue;
        for (const SampleMessage& message : found->second) {
            if (!dovecot.PlaceMessage(mailbox.name, message.bytes)) {
                error = "Dovecot: cannot place " + message.name + " in " + mailbox.name;
                return false;
            }
        }
    }
    const std::string smtpFolder = MakeFolder(folder + "/smtp");
    if (!sink.Start(smtpFolder)) {
        error = "smtp-sink: " + sink.Error();
        return false;
    }
    receivedFolder = smtpFolder + "/sink";
    return true;
}

void SandboxServers::Stop() {
    sink.Stop();
    dovecot.Stop();
}
