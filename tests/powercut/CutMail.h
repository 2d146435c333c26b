// CutMail: the messages a cut puts on the POP3 server, generated from the cut's seed so that a
// failing cut can be replayed: 1 KB to 5 MB, mostly small, CR LF line ends, lines that begin with
// a dot (dot-stuffing on both protocols) and a Message-ID naming the cut. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `count` messages for the cut named `tag` (letters, digits, dots and dashes).
std::vector<std::string> makeCutMail(std::uint64_t seed, const std::string& tag, int count);
