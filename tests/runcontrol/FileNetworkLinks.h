// FileNetworkLinks: NetworkLinks read from marker files, for the pppd stand-in: an interface is
// up while "<folder>/<name>.up" exists.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/NetworkLinks.h"

// Reports links from marker files in one folder: a name is up while "<name>.up" exists there, and
// upPppLinks returns the sorted stems of ".up" files beginning with "ppp". A test brings a link up
// or down by creating or deleting a file.
class FileNetworkLinks final : public NetworkLinks {
public:
    explicit FileNetworkLinks(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool isUp(std::string_view name) const override {
        return std::filesystem::exists(folder_ / (std::string(name) + ".up"));
    }
    std::vector<std::string> upPppLinks() const override {
        std::vector<std::string> names;
        std::error_code error;
        // An unreadable folder yields an empty list, not an exception.
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
            const std::filesystem::path& path = entry.path();
            if (path.extension() == ".up" && path.stem().string().starts_with("ppp"))
                names.push_back(path.stem().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path folder_;
};
