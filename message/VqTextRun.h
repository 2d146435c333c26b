// VqTextRun: collects pieces of one source text into a value. While the pieces follow each
// other in the source, the value stays a view of the source (no bytes copied); the first piece
// that does not continue the run turns it into a copy. Lets the address and id parsers keep
// their parts as substrings of the downloaded message. Used on the parser's own thread.
#pragma once

#include <cstring>

#include "message/VqString.h"
#include "message/VqTokenizer.h"

class VqTextRun {
public:
    explicit VqTextRun(const VqString& source) : source_(source) {}

    bool Empty() const { return view_ ? start_ == end_ : built_.empty(); }
    void Clear() {
        view_ = true;
        start_ = end_ = 0;
        built_ = VqString();
    }
    // Adds the tokenizer's current token, which must be a piece of the source.
    void AddToken(const VqTokenizer& tkzr) { AddPiece(tkzr.TokenStart(), tkzr.TokenLength()); }
    void AddPiece(VqString::size_type start, VqString::size_type length) {
        if (view_ && start_ == end_) {
            start_ = start;
            end_ = start + length;
        } else if (view_ && start == end_) {
            end_ += length;
        } else {
            Materialize();
            built_.append(source_.data() + start, length);
        }
    }
    // Adds bytes of no particular place (a joining SPACE); they extend the view when the source
    // holds the same bytes right after it.
    void AddText(const char* text) {
        const auto n = static_cast<VqString::size_type>(std::strlen(text));
        if (view_ && start_ != end_ && end_ + n <= source_.length() &&
            std::memcmp(source_.data() + end_, text, n) == 0) {
            end_ += n;
            return;
        }
        Materialize();
        built_.append(text, n);
    }
    // Sets out to the value (a view of the source while possible).
    void AssignTo(VqString& out) const {
        if (view_)
            out.assign(source_, start_, end_ - start_);
        else
            out = built_;
    }

private:
    void Materialize() {
        if (view_) {
            built_.assign(source_.data() + start_, end_ - start_);
            view_ = false;
        }
    }

    const VqString& source_;
    bool view_ = true;
    VqString::size_type start_ = 0;
    VqString::size_type end_ = 0;
    VqString built_;  // the copy, once the pieces stop following each other
};
