// The 1024-byte command buffer of a protocol client: composes one command line so that it goes out
// in a single write, and refuses arguments that would end the line early or smuggle in a second
// command. Owned and used by one thread (the client's).
#pragma once

#include <string_view>

class VqCommandLine {
public:
    static constexpr int kCapacity = 1024;

    VqCommandLine() = default;
    VqCommandLine(const VqCommandLine&) = delete;
    VqCommandLine& operator=(const VqCommandLine&) = delete;

    // Starts a new line with the fixed text of a command (no checks).
    void start(std::string_view text);
    // Appends fixed text (no checks).
    void append(std::string_view text);
    // Appends an argument cut to at most maxLength bytes. Returns false, and marks the line
    // refused, when the argument contains CR, LF or NUL anywhere.
    bool appendArgument(std::string_view argument, size_t maxLength);
    void appendNumber(int number);
    // Marks the line refused for an argument that cannot be sent safely.
    void refuse() { refused_ = true; }
    // Appends CR LF.
    void finish();

    bool refused() const { return refused_; }
    const char* data() const { return buffer_; }
    char* buffer() { return buffer_; }
    int length() const { return length_; }

    static bool isSafeArgument(std::string_view argument);

private:
    char buffer_[kCapacity] = {};
    int length_ = 0;
    bool refused_ = false;
};
