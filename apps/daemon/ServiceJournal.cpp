/*
 * Decides whether standard output is systemd's journal stream and, when it is, sends a ServiceLine
 * as one structured entry holding the text, its priority, a fixed identifier, and the mailbox and
 * server fields only when they are set.
 */
#include "apps/daemon/ServiceJournal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define SD_JOURNAL_SUPPRESS_LOCATION  // the source line of this file would tell nothing
#include <systemd/sd-journal.h>

namespace serviceJournal {

bool isStandardOutput() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream) return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    // JOURNAL_STREAM holds "device:inode" in decimal; a value that does not parse as two numbers
    // counts as no journal.
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) != 0) return false;
    // Both device and inode must match, so a standard output that is not the stream the variable
    // names counts as not the journal.
    return static_cast<unsigned long long>(out.st_dev) == device &&
           static_cast<unsigned long long>(out.st_ino) == inode;
}

bool send(const ServiceLine& line) {
    const std::string message = "MESSAGE=" + line.text;
    const std::string priority = "PRIORITY=" + std::to_string(line.priority);
    const std::string mailbox = "VELQUORIN_MAILBOX=" + line.mailbox;
    const std::string server = "VELQUORIN_SERVER=" + line.server;
    // Five slots: three fields always go in, the two optional ones only when non-empty.
    iovec fields[5];
    int count = 0;
    // Each iovec points into one of the strings above, so those strings must live until
    // sd_journal_sendv returns.
    const auto add = [&](const std::string& field) {
        fields[count++] = {const_cast<char*>(field.data()), field.size()};
    };
    add(message);
    add(priority);
    static const std::string identifier = "SYSLOG_IDENTIFIER=velquorind";
    add(identifier);
    if (!line.mailbox.empty()) add(mailbox);
    if (!line.server.empty()) add(server);
    return sd_journal_sendv(fields, count) == 0;
}

}  // namespace serviceJournal
