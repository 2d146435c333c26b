// One command line of a protocol client, composed so that it goes out in a single write (at most
// kCapacity bytes with its CR LF), refusing arguments that would end the line early or smuggle in a
// second command. A value: a request keeps its line while its reply is owed. The bytes are wiped
// when a line goes, as it may hold a credential (PASS, AUTH). Used by one thread (the client's).
#pragma once

#include <string>
#include <string_view>

class VqCommandLine {
public:
    static constexpr int kCapacity = 1024;

    // A new line with the fixed text of a command (no checks).
    explicit VqCommandLine(std::string_view text = {});
    VqCommandLine(const VqCommandLine& other) = default;
    VqCommandLine(VqCommandLine&& other) noexcept;
    VqCommandLine& operator=(const VqCommandLine& other);
    VqCommandLine& operator=(VqCommandLine&& other) noexcept;
    ~VqCommandLine();

    // Appends fixed text (no checks).
    void append(std::string_view text);
    // Appends an argument cut to at most maxLength bytes. Returns false, and marks the line
    // refused, when the argument contains CR, LF or NUL anywhere.
    bool appendArgument(std::string_view argument, size_t maxLength);
    void appendNumber(int number);
    // Marks the line refused for an argument that cannot be sent safely.
    void refuse() { refused_ = true; }

    bool refused() const { return refused_; }
    // The line without its CR LF.
    std::string_view text() const;
    // The line as it goes out, with its CR LF.
    std::string_view wire() const { return wire_; }

    static bool isSafeArgument(std::string_view argument);

private:
    void wipe();

    std::string wire_ = "\r\n";
    bool refused_ = false;
};
