/*
 * Encodes LF as CR LF in one pass. Decoding turns CR LF back into LF through a Decoder that
 * carries at most one held CR from piece to piece. The whole-text decode is one decode call
 * followed by finish.
 */
#include "engine/text/TextMode.h"

#include <algorithm>

void TextMode::encode(std::string_view in, std::string& out) {
    // Reserves the final size up front, since each LF adds one byte: "a\nb" needs 3 + 1 = 4 more.
    out.reserve(out.size() + in.size() +
                static_cast<std::size_t>(std::count(in.begin(), in.end(), '\n')));
    std::size_t start = 0;
    while (start < in.size()) {
        std::size_t lf = in.find('\n', start);
        if (lf == std::string_view::npos) {
            out.append(in.substr(start));
            break;
        }
        out.append(in.substr(start, lf - start));
        out.append("\r\n");
        start = lf + 1;
    }
}

std::string TextMode::encode(std::string_view in) {
    std::string out;
    encode(in, out);
    return out;
}

std::string TextMode::decode(std::string_view in) {
    std::string out;
    Decoder decoder;
    decoder.decode(in, out);
    decoder.finish(out);
    return out;
}

void TextMode::Decoder::decode(std::string_view in, std::string& out) {
    if (in.empty()) return;
    std::size_t start = 0;
    // A CR held from the previous piece becomes LF when this piece starts with LF, and is written
    // as itself otherwise.
    if (pendingCr_) {
        pendingCr_ = false;
        if (in[0] == '\n') {
            out.push_back('\n');
            start = 1;
        } else {
            out.push_back('\r');
        }
    }
    while (start < in.size()) {
        std::size_t cr = in.find('\r', start);
        if (cr == std::string_view::npos) {
            out.append(in.substr(start));
            return;
        }
        out.append(in.substr(start, cr - start));
        // A CR that ends the piece cannot be judged yet, so it is held instead of written.
        if (cr + 1 == in.size()) {
            pendingCr_ = true;
            return;
        }
        if (in[cr + 1] == '\n') {
            out.push_back('\n');
            start = cr + 2;
        } else {
            out.push_back('\r');
            start = cr + 1;
        }
    }
}

void TextMode::Decoder::finish(std::string& out) {
    if (pendingCr_) out.push_back('\r');
    pendingCr_ = false;
}
