// SettingsJson: what the work folder's JSON settings files beside VLQRIN.CFG share (the sign-in
// settings, the TLS settings): the text of a mailbox's key, the reading of a whole file that may
// be missing, and its atomic replacement with mode 0600.
//
// A key text (a server text, a user name) that is not UTF-8 is written as { "bytes": "<hex>" }, so
// that it finds the mailbox byte for byte. A reader that meets a document that is not its own
// throws Damage, which the file's loader turns into a corruption naming the file. Functions;
// any thread, on a folder the caller may read or write.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

namespace SettingsJson {

using Json = nlohmann::ordered_json;

// A document, or a part of it, that is not what its file holds.
struct Damage {
    std::string what;
};

// A key text as JSON: the string, or { "bytes": "<hex>" } when it is not UTF-8.
Json keyText(const std::string& bytes);
// The bytes of a key text written by keyText; throws Damage naming `key` for anything else.
std::string keyTextOf(const Json& value, std::string_view key);

// The keys every such document has: its format's number and the array of its mailboxes' entries.
inline constexpr std::string_view kFormatKey = "format";
inline constexpr std::string_view kMailboxesKey = "mailboxes";

// Parses `bytes` as a document of `kind` (for example "sign-in settings"): an object with
// "format" equal to `format`, an array "mailboxes", and no keys but those and `otherKeys`.
// Throws Damage for anything else.
Json parseDocument(const std::string& bytes, int format, std::string_view kind,
                   std::initializer_list<std::string_view> otherKeys = {});

// The document as text: two spaces of indentation and a final line end; a text that is not UTF-8
// is replaced rather than lost with the whole file.
std::string text(const Json& document);

// Reads `path` (at most `largest` bytes) and hands its bytes to `parse`, which throws Damage for
// a document that is not its own. Ok without a call when there is no file; a corruption naming
// the file and "damaged `what`: ..." when `parse` throws; an I/O error when it cannot be read.
template <class Parse>
Status load(const WorkFolder& folder, const std::string& path, std::string_view what,
            Parse&& parse);
Status readBytes(const WorkFolder& folder, const std::string& path, std::string& bytes,
                 bool& found);

// Replaces `path` by `document` through `tempPath`, mode 0600; an empty `document` removes the
// file. On a failure the previous file is untouched and the Status names the file and the reason.
Status replace(const WorkFolder& folder, const std::string& path, const std::string& tempPath,
               const std::string& document);

template <class Parse>
Status load(const WorkFolder& folder, const std::string& path, std::string_view what,
            Parse&& parse) {
    std::string bytes;
    bool found = false;
    if (Status read = readBytes(folder, path, bytes, found); !read.ok() || !found) return read;
    try {
        parse(bytes);
    } catch (const Damage& damage) {
        return Status::corruption(path, "damaged " + std::string(what) + ": " + damage.what);
    }
    return {};
}

}  // namespace SettingsJson
