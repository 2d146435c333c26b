/*
 * Feeds StreamedMessage a message in pieces. It must pass every piece unchanged to its callback,
 * count the total size, and keep as the header the text up to and including the first empty line,
 * whether lines end in CR LF or a bare LF and however the line ends are split across pieces. Once
 * the header passes kHeaderLimit, only the whole lines that fitted are kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/flow/StreamedMessage.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string header;
};

TEST(StreamedMessage, KeepsTheHeaderPartAndPassesEveryPieceOn) {
    // This line is exactly kHeaderLimit bytes long, so together with "B: " and its line end it
    // cannot fit, and the header stops after "A: 1\r\n".
    const std::string longLine(StreamedMessage::kHeaderLimit, 'x');
    const Case cases[] = {
        {"the header part ends with the first empty line",
         {"A: 1\r\n", " folded\r\n", "\r\n", "B: body\r\n", "\r\n"},
         "A: 1\r\n folded\r\n\r\n"},
        {"bare LF line ends", {"A: 1\n", "\n", "body\n"}, "A: 1\n\n"},
        {"a line end split over two pieces is not an empty line",
         {"A: 1\r\n", "B: 2", "\r", "\n", "C: 3\r\n", "\r\n", "body"},
         "A: 1\r\nB: 2\r\nC: 3\r\n\r\n"},
        {"a message without an empty line is all header", {"A: 1\r\n", "B: 2"}, "A: 1\r\nB: 2"},
        {"past the limit only the whole lines that fit are kept",
         {"A: 1\r\n", "B: ", longLine, "\r\n", "C: 3\r\n"},
         "A: 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string passed;
        StreamedMessage message([&passed](std::string_view piece) { passed.append(piece); });
        std::string whole;
        for (const std::string& piece : c.pieces) {
            message.take(piece);
            whole += piece;
        }
        EXPECT_EQ(message.header(), c.header);
        EXPECT_EQ(passed, whole);
        EXPECT_EQ(message.size(), static_cast<long long>(whole.size()));
    }
}

}  // namespace
