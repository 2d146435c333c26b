// A fresh work folder for one test, removed with its contents afterwards, and raw file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// Makes a fresh directory for one test and removes it, with everything in it, on destruction. It
// is not copyable, so only one owner removes it.
class AppsTempFolder {
public:
    AppsTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vq-apps-XXXXXX").string();
        // mkdtemp writes the created name into pattern in place, so path_ holds the real
        // directory. ADD_FAILURE marks the test failed without stopping it.
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~AppsTempFolder() {
        // The error_code overload keeps removal failures from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    AppsTempFolder(const AppsTempFolder&) = delete;
    AppsTempFolder& operator=(const AppsTempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

inline std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::string& path, std::string_view bytes) {
    // The file is created or truncated, so it ends up holding exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
