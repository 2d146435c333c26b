/*
 * Each check returns an empty string for a usable text and otherwise a reason; most urlFault
 * reasons quote the URL, and caFileFault's read and content reasons name the path.
 */
#include "engine/config/SettingChecks.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "engine/text/AsciiCase.h"

namespace {

constexpr std::string_view kPemCertificate = "-----BEGIN CERTIFICATE-----";
// A bundle of every public authority is about 200 KB; a CA file is never bigger than this.
constexpr std::size_t kLargestCaFile = 16 << 20;

}  // namespace

namespace SettingChecks {

std::string caFileFault(std::string_view pathText) {
    const std::string path(pathText);
    // Callers pass only non-empty text, so front() is valid; a relative path is refused before any
    // file is opened.
    if (path.front() != '/') return "must be an absolute path (starting with /)";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path + ": " + std::strerror(errno);
    std::string bytes;
    char buffer[65536];
    // Reading stops once at least the cap is held, so the certificate line must appear within
    // about the first 16 MiB; a short last read sets failbit but still reports its bytes through
    // gcount.
    while (bytes.size() < kLargestCaFile && in.read(buffer, sizeof buffer).gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // Only bad() marks a read error; reaching the end sets eof and fail, which are expected here.
    if (in.bad()) return "cannot read " + path + ": " + std::strerror(errno);
    if (bytes.find(kPemCertificate) == std::string::npos) {
        return path + " holds no PEM certificate (a line \"" + std::string(kPemCertificate) + "\")";
    }
    return {};
}

std::string mailAddressFault(std::string_view address) {
    const std::size_t at = address.find('@');
    // The first '@' must have text before and after it: "a@b" passes, while "@b" and "a@" fail.
    bool plausible = at != 0 && at != std::string_view::npos && at + 1 != address.size();
    for (unsigned char c : address) {
        // Bytes at or below space, plus DEL, cover spaces and control characters; bytes above 0x7f
        // pass.
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>') plausible = false;
    }
    return plausible ? std::string() : "must be a mail address such as postmaster@office.example";
}

std::string nameFault(std::string_view name) {
    return name.find(' ') == std::string_view::npos ? std::string() : "must not contain spaces";
}

std::string urlFault(std::string_view url) {
    const std::string lower = AsciiCase::lower(url);
    std::string_view rest;
    bool secure = false;
    if (lower.starts_with("https://")) {
        rest = url.substr(8);
        secure = true;
    } else if (lower.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return "\"" + std::string(url) + "\" must be an https:// URL";
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string fault;
    std::string_view host = authority;
    if (host.starts_with('[')) {
        // Without a ']', find gives npos, npos + 1 is 0, and the host comes out empty.
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (url.find(' ') != std::string_view::npos) {
        return "must not contain spaces";
    } else if (authority.find('@') != std::string_view::npos) {
        fault = "must not carry a user name or password";
    } else if (host.empty()) {
        fault = "has no host name";
    } else if (!secure) {
        std::string hostLower = AsciiCase::lower(host);
        if (hostLower != "127.0.0.1" && hostLower != "localhost" && hostLower != "[::1]")
            fault = "must be an https:// URL (http:// is only for 127.0.0.1 or localhost)";
    }
    return fault.empty() ? std::string() : "\"" + std::string(url) + "\" " + fault;
}

}  // namespace SettingChecks
