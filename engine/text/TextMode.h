// TextMode: the newline translation of every data file of the gateway.
//
// The files are byte-compatible with text-mode streams: each LF written is stored as CR LF, and
// reading turns each stored CR LF back into LF. Every other byte passes unchanged, a lone CR and
// 0x1A included. Pure functions and a small per-stream decoder; any thread may use its own.
#pragma once

#include <string>
#include <string_view>

class TextMode {
public:
    // Appends `in` to `out` with every LF stored as CR LF.
    static void encode(std::string_view in, std::string& out);
    static std::string encode(std::string_view in);

    // Decodes a whole stored text at once.
    static std::string decode(std::string_view in);

    // Decodes stored bytes that arrive in pieces. A CR at the end of one piece is held back until
    // the next piece shows whether an LF follows it, so a pair split across two reads still
    // becomes one LF.
    class Decoder {
    public:
        void decode(std::string_view in, std::string& out);
        // The end of the stream: releases a CR still held back.
        void finish(std::string& out);

    private:
        bool pendingCr_ = false;
    };
};
