#include "apps/daemon/ServiceLine.h"

#include <array>

namespace {

// The gateway's texts of a failure, as its sessions and run control write them ("USER command
// failed. Error-...", "Unable to open connection.Error -10061", "RAS Dial error - ...",
// "Finished downloading with error(s)", "Pop3 Thread Terminated on timeout").
// A failed connection's "Hint: ..." line (the fix) goes with its failure.
constexpr std::array kErrorMarks{
    std::string_view("Unable to"), std::string_view("rror"), std::string_view("failed"),
    std::string_view("Terminated on timeout"), std::string_view("Hint: ")};
// A delivery the SMTP server put off (4xx): the pair stays in RCV and is tried again.
constexpr std::string_view kRetryMark = "for the next attempt";

}  // namespace

int ServiceLine::priorityOfStep(std::string_view description) {
    if (description.find(kRetryMark) != std::string_view::npos) return kWarning;
    for (std::string_view mark : kErrorMarks) {
        if (description.find(mark) != std::string_view::npos) return kError;
    }
    return kInfo;
}
