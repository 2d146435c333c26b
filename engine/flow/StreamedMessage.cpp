/*
 * Forwards every non-empty piece to the sink at once and keeps the header text until the first
 * empty line, or cuts it to its last whole line when the limit would be passed.
 */
#include "engine/flow/StreamedMessage.h"

StreamedMessage::StreamedMessage(Sink sink) : sink_(std::move(sink)) {}

void StreamedMessage::take(std::string_view piece) {
    if (piece.empty()) return;
    size_ += static_cast<long long>(piece.size());
    sink_(piece);
    if (!headerComplete_) {
        // A lone line end counts as the empty line only when the piece begins a line, so the tail
        // of a long line is not taken for one.
        const bool emptyLine = atLineStart_ && (piece == "\r\n" || piece == "\n");
        if (header_.size() + piece.size() > kHeaderLimit) {
            // Only whole lines: a cut line could read as another field.
            const std::size_t lastLineEnd = header_.rfind('\n');
            header_.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
            headerComplete_ = true;
        } else {
            header_.append(piece);
            headerComplete_ = emptyLine;
        }
    }
    atLineStart_ = piece.back() == '\n';
}
