// StreamedMessage: a message's text as the RETR data block delivers it, piece by piece (a whole
// line with its line end, or a piece of a longer line, dot-stuffing removed). Each piece goes on
// at once to the sink (the pair's message file), so the text is never held whole: only the header
// part stays in memory for the distribution, from the first line up to and with the first empty
// line, at most kHeaderLimit bytes of it. Parsed, that part gives the same header fields as the
// whole text. One per message; used by one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class StreamedMessage {
public:
    // More than any real header; what a hostile server sends beyond it is spooled, not kept.
    static constexpr std::size_t kHeaderLimit = 1024 * 1024;

    using Sink = std::function<void(std::string_view piece)>;

    explicit StreamedMessage(Sink sink);

    void take(std::string_view piece);

    // The header part seen so far. Cut at kHeaderLimit, it ends with the last whole line that fit.
    const std::string& header() const { return header_; }
    // The bytes taken, header included.
    long long size() const { return size_; }

private:
    Sink sink_;
    std::string header_;
    long long size_ = 0;
    bool atLineStart_ = true;
    bool headerComplete_ = false;
};
