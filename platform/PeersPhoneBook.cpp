/*
 * Lists and checks phone-book entries by reading the peers directory on every call, passing each
 * name through isEntryName so that none can leave the directory or be hidden.
 */
#include "platform/PeersPhoneBook.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

PeersPhoneBook::PeersPhoneBook(std::string directory) : directory_(std::move(directory)) {}

bool PeersPhoneBook::isEntryName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::vector<std::string> PeersPhoneBook::entries() const {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(directory_, error);
    // An error opening or advancing the iterator ends the loop, so a failure part way returns the
    // names gathered so far, sorted.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (isEntryName(name) && it->is_regular_file(error)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool PeersPhoneBook::contains(std::string_view name) const {
    if (!isEntryName(name)) return false;
    std::error_code error;
    // A file system error counts as not found.
    return std::filesystem::is_regular_file(std::filesystem::path(directory_) / name, error);
}
