// Pop3Peek: what a POP3 mailbox on 127.0.0.1 holds, by its UIDL listing, read without changing
// anything (USER, PASS, UIDL, QUIT; no DELE). The power-cut test asks the server itself which
// messages it still has, and under which unique ids the gateway saw them. Test thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The unique ids of the mailbox's messages in message-number order; nothing when the server could
// not be asked (the reason in `error`).
std::optional<std::vector<std::string>> peekUidls(std::uint16_t port, const std::string& user,
                                                  const std::string& password, std::string& error);
