// MessagePayload: a queue pair's message file read back as the SMTP upload sends it, piece by
// piece, so that a message of any size is never held whole: every line ended by LF, each with its
// LF (a message stored as received carries its CR LF line ends again), through the text-mode
// translation; a last fragment without LF is left out. Opening reads the file once to measure the
// payload, so its size is known before anything is sent. Called by the SMTP worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/files/FileSystem.h"
#include "engine/files/TextFileReader.h"

class MessagePayload {
public:
    // The payload of the file at `path`; nothing when it cannot be opened.
    static std::optional<MessagePayload> open(FileSystem& files, const std::string& path);

    std::uint64_t size() const { return size_; }
    // The next piece of the payload; empty once all of it was given. A file that shrank since it
    // was measured ends early.
    std::string_view next();

private:
    MessagePayload(std::unique_ptr<TextFileReader> reader, std::uint64_t size)
        : reader_(std::move(reader)), size_(size) {}

    std::unique_ptr<TextFileReader> reader_;
    std::uint64_t size_ = 0;
    std::uint64_t given_ = 0;
    std::string buffer_;
};
