/*
 * Reads, writes and deletes a mailbox's token file, one JSON object, at the path folder_ gives.
 * load refuses a file that is not regular, is open to group or others, is over kMaxFileBytes or is
 * malformed, and reports a missing file as ok with found false. save writes the whole record to a
 * temporary file named for its writer and commits it over the path through AtomicFile. remove
 * treats a missing file as done.
 */
#include "engine/oauth/TokenStore.h"

#include "engine/files/AtomicFile.h"
#include "platform/CutPoint.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <type_traits>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Owner-only; load rejects a file with any group or other permission bit.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
constexpr int kFormatVersion = 1;

OAuthStatus fileError(const Status& status) {
    return OAuthStatus(OAuthStatus::Code::File, status.toString());
}

// File with advice to sign in again, since a new sign-in rewrites the whole file.
OAuthStatus damaged(const std::string& path, const std::string& why) {
    return OAuthStatus(OAuthStatus::Code::File,
                       "The token file " + path + " is damaged (" + why + ")",
                       "Sign in again to replace it");
}

// Four octal digits at least, e.g. 0644 gives "0644".
std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// Reads `field` into `value` when present; false when present with the wrong type.
template <typename T>
bool readField(const json& object, const char* field, T& value) {
    auto it = object.find(field);
    // A missing or null field leaves the default in place, so a file without some fields still
    // loads.
    if (it == object.end() || it->is_null()) return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return false;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) return false;
    } else {
        // Integer fields refuse floats and quoted digits.
        if (!it->is_number_integer()) return false;
    }
    value = it->get<T>();
    return true;
}

// "<process id>-<save number>": no other save, in this process or another, writes through the
// same temporary file.
std::string writerName() {
    // The static atomic counter gives concurrent saves in one process distinct numbers; the
    // process id separates processes.
    static std::atomic<unsigned long> saves{0};
    return std::to_string(static_cast<long>(::getpid())) + "-" + std::to_string(++saves);
}

}  // namespace

OAuthStatus TokenStore::load(std::string_view server, std::string_view mailboxName,
                             StoredTokens& tokens, bool& found) const {
    found = false;
    FileSystem& files = folder_.fileSystem();
    const std::string path = folder_.oauthTokenFile(server, mailboxName);
    FileSystem::FileInfo info;
    if (Status s = files.stat(path, FileSystem::Links::Keep, info); !s) {
        // No file means no sign-in yet: ok with found still false.
        if (s.errorNumber() == ENOENT) return {};
        return fileError(s);
    }
    if (info.kind != FileSystem::Kind::Regular) return damaged(path, "not a regular file");
    if ((info.permissions & 077) != 0) {
        return OAuthStatus(OAuthStatus::Code::File,
                           "The token file " + path + " can be read by other users (mode " +
                               modeText(info.permissions) + ")",
                           "Make it readable by its owner only (chmod 600), or sign in again");
    }
    // Checked from the size before reading; the read is capped again, and its corruption status is
    // reported the same way.
    if (info.size > kMaxFileBytes) return damaged(path, "over 1 MB");
    std::string text;
    if (Status s = AtomicFile::read(files, path, kMaxFileBytes, text); !s) {
        return s.isCorruption() ? damaged(path, "over 1 MB") : fileError(s);
    }
    const json object = json::parse(text, nullptr, false);
    if (!object.is_object()) return damaged(path, "not a JSON object");
    StoredTokens read;
    if (!readField(object, "access_token", read.accessToken) ||
        !readField(object, "access_expiry", read.accessExpiry) ||
        !readField(object, "refresh_token", read.refreshToken) ||
        !readField(object, "account", read.accountName) ||
        !readField(object, "last_refresh", read.lastRefresh) ||
        !readField(object, "needs_sign_in", read.needsSignIn) ||
        !readField(object, "needs_sign_in_reason", read.needsSignInReason)) {
        return damaged(path, "a field of the wrong type");
    }
    // `tokens` stays untouched unless every field read.
    tokens = std::move(read);
    found = true;
    return {};
}

OAuthStatus TokenStore::save(std::string_view server, std::string_view mailboxName,
                             const StoredTokens& tokens) const {
    FileSystem& files = folder_.fileSystem();
    const std::string folder = folder_.oauthFolder();
    // An existing folder is accepted as it is; its mode is not changed.
    if (Status s = files.createFolder(folder, kFolderMode); !s && s.errorNumber() != EEXIST) {
        return fileError(s);
    }
    const json object = {{"version", kFormatVersion},
                         {"access_token", tokens.accessToken},
                         {"access_expiry", tokens.accessExpiry},
                         {"refresh_token", tokens.refreshToken},
                         {"account", tokens.accountName},
                         {"last_refresh", tokens.lastRefresh},
                         {"needs_sign_in", tokens.needsSignIn},
                         {"needs_sign_in_reason", tokens.needsSignInReason}};
    // Every field is written each time, so a save replaces the whole record, the needs-sign-in
    // mark included.
    const std::string text = object.dump(2) + "\n";
    const std::string path = folder_.oauthTokenFile(server, mailboxName);
    const std::string temp = folder_.oauthTokenTemp(server, mailboxName, writerName());
    Status s = AtomicFile::writeTemporary(files, temp, text, kFileMode);
    CutPoint::reach("token-rewrite");
    // Commit runs only when the temporary file was written; either failure is reported as File.
    if (s.ok()) s = AtomicFile::commit(files, temp, path);
    if (!s) return fileError(s);
    return {};
}

OAuthStatus TokenStore::remove(std::string_view server, std::string_view mailboxName) const {
    const std::string path = folder_.oauthTokenFile(server, mailboxName);
    // A missing file counts as removed, so removing twice is not an error.
    if (Status s = folder_.fileSystem().unlink(path); !s && s.errorNumber() != ENOENT) {
        return fileError(s);
    }
    return {};
}
