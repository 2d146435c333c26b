/*
 * Checks a CA file setting. An empty path passes, and a relative path fails. Otherwise the file is
 * read in 64 KB chunks up to a cap and searched for the PEM certificate marker. The first problem
 * found is returned in words.
 */
#include "engine/config/CaFileCheck.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view kPemCertificate = "-----BEGIN CERTIFICATE-----";
// A bundle of every public authority is about 200 KB; a CA file is never bigger than this.
constexpr std::size_t kLargestCaFile = 16 << 20;

}  // namespace

std::string caFileFault(const std::string& path) {
    if (path.empty()) return {};
    if (path.front() != '/') return "must be an absolute path (starting with /)";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path + ": " + std::strerror(errno);
    std::string bytes;
    char buffer[65536];
    // Reading stops once 16 MiB or more is held, so the last chunk can carry the total up to 64
    // KiB past the cap. A short final read still appends its gcount bytes before the loop ends.
    while (bytes.size() < kLargestCaFile && in.read(buffer, sizeof buffer).gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // bad() reports a read error; reaching the end of the file does not set it.
    if (in.bad()) return "cannot read " + path + ": " + std::strerror(errno);
    if (bytes.find(kPemCertificate) == std::string::npos) {
        return path + " holds no PEM certificate (a line \"" + std::string(kPemCertificate) + "\")";
    }
    return {};
}
