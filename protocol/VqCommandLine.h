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
    void Begin(std::string_view text);
    // Appends fixed text (no checks).
    void Append(std::string_view text);
    // Appends an argument cut to at most maxLength bytes. Returns false, and marks the line
    // refused, when the argument contains CR, LF or NUL anywhere.
    bool AppendArgument(std::string_view argument, size_t maxLength);
    void AppendNumber(int number);
    // Marks the line refused for an argument that cannot be sent safely.
    void Refuse() { refused = true; }
    // Appends CR LF.
    void End();

    bool Refused() const { return refused; }
    const char* Data() const { return buffer; }
    char* Buffer() { return buffer; }
    int Length() const { return length; }

    static bool IsSafeArgument(std::string_view argument);

private:
    char buffer[kCapacity] = {};
    int length = 0;
    bool refused = false;
};
