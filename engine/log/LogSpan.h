// LogSpan: where whole lines of one daily log file lie, as ActivityLog wrote them: the file's
// name in LOGS and a range of its bytes as stored (after the text-mode translation). The road
// journal keeps the spans of each message's lines, so that `trace` reads them back by place,
// never by their words. A plain value.
#pragma once

#include <cstdint>
#include <string>

struct LogSpan {
    std::string file;          // the name in LOGS, "POP3-13Dec2026.LOG"
    std::uint64_t offset = 0;  // of the first byte of the first line
    std::uint64_t length = 0;  // up to the end of the last line, its line end included

    bool operator==(const LogSpan&) const = default;

    // Extends this span by `next` when `next` follows it in the same file; false otherwise.
    bool join(const LogSpan& next) {
        if (next.file != file || offset + length != next.offset) return false;
        length += next.length;
        return true;
    }
};
