// PeersPhoneBook: the dial-up phone book of a Linux system, pppd's peers directory.
//
// Each regular file of the directory (normally /etc/ppp/peers) is one entry, named after the
// file; `pppd call NAME` dials it. Names that could leave the directory or hide a file (empty,
// containing '/', starting with '.') are never entries. Nothing is cached: every call reads the
// directory again. Immutable; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class PeersPhoneBook {
public:
    static constexpr const char* kSystemDirectory = "/etc/ppp/peers";

    explicit PeersPhoneBook(std::string directory = kSystemDirectory);

    const std::string& directory() const { return directory_; }

    // The entry names in byte order; empty when the directory cannot be read.
    std::vector<std::string> entries() const;
    // True when `name` is a well-formed entry name and its file exists.
    bool contains(std::string_view name) const;

    static bool isEntryName(std::string_view name);

private:
    std::string directory_;
};
