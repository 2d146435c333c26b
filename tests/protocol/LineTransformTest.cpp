// The shared line reader and the dot-stuffing transforms, fed input split at every position.
#include "protocol/VqDotStuffer.h"
#include "protocol/VqDotUnstuffer.h"
#include "protocol/VqLineReader.h"
#include "tests/protocol/ChunkSource.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Copies each line as soon as ReadLine returns it, because line only points into the reader's own
// buffer. Collection stops at the first nonzero return, so a trailing fragment with no line end is
// never added.
std::vector<std::string> ReadAll(VqByteSource& source, VqLineReader& reader) {
    std::vector<std::string> lines;
    const char* line;
    int length;
    while (reader.ReadLine(source, line, length) == 0) lines.emplace_back(line, length);
    return lines;
}

// Reads a POP3 multi-line block the way the client does. Returns the data, or "<cut>" + data when
// the terminating line never came.
std::string Unstuff(VqByteSource& source) {
    VqLineReader reader;
    VqDotUnstuffer unstuffer;
    std::string out;
    const char* line;
    int length;
    while (reader.ReadLine(source, line, length) == 0) {
        // take returns true on the terminating line, which is not part of the data. The expected
        // results show that for any other line, the stuffing dot is already gone from line and
        // length when they are appended.
        if (unstuffer.take(line, length)) return out;
        out.append(line, length);
    }
    // ReadLine stopped returning 0 before any terminator came; for example, the wire "a\r\n" gives
    // "<cut>a\r\n".
    return "<cut>" + out;
}

// Feeds body to a VqDotStuffer in pieces of at most piece bytes and returns the full wire form,
// terminating line included. A small capacity makes stage handle one piece over several calls.
std::string Stuff(const std::string& body, size_t piece, size_t capacity) {
    VqDotStuffer stuffer;
    std::string out;
    std::vector<char> staging(capacity);
    size_t position = 0;
    while (position < body.size()) {
        const size_t n = std::min(piece, body.size() - position);
        // Pieces with nothing to double are copied straight through. pass must still see them so
        // the stuffer knows whether the next byte starts a line.
        if (!stuffer.needsStuffing(body.data() + position, n)) {
            out.append(body, position, n);
            stuffer.pass(body.data() + position, n);
            position += n;
            continue;
        }
        size_t produced = 0;
        // stage may consume fewer than n bytes when the doubled output would overflow capacity.
        // position moves only by what was consumed, and the loop comes back for the rest.
        position += stuffer.stage(body.data() + position, n, staging.data(), capacity, produced);
        EXPECT_LE(produced, capacity);
        out.append(staging.data(), produced);
    }
    // A body that already ends in CR LF, or is empty, needs only ".\r\n". Otherwise a line end
    // goes first, so "a\r\nb" ends as "a\r\nb\r\n.\r\n".
    out += stuffer.endsWithLineEnd() ? ".\r\n" : "\r\n.\r\n";
    return out;
}

TEST(LineReader, SplitsLinesWhateverTheReceiveSizes) {
    const std::string wire = "+OK one\r\nsecond line\r\n\r\nx\ry\nz\r\n";
    const std::vector<std::string> expected = {"+OK one\r\n", "second line\r\n", "\r\n",
                                               "x\ry\nz\r\n"};
    // Every chunk size from 1 byte up to the whole wire, so each line end falls across a receive
    // boundary at some size. The bare CR and bare LF in "x\ry\nz\r\n" must not end that line.
    for (size_t chunk = 1; chunk <= wire.size(); ++chunk) {
        ChunkSource source(wire, chunk);
        VqLineReader reader;
        EXPECT_EQ(ReadAll(source, reader), expected) << "chunk " << chunk;
    }
}

TEST(LineReader, CrAtTheEndOfOneReceiveAndLfAtTheStartOfTheNextEndALine) {
    // Receives of 4 and then 6 bytes: the first ends on the CR of "abc\r\n" and the second starts
    // with its LF.
    ChunkSource source("abc\r\ndef\r\n", std::vector<size_t>{4, 6});
    VqLineReader reader;
    EXPECT_EQ(ReadAll(source, reader), (std::vector<std::string>{"abc\r\n", "def\r\n"}));
}

TEST(LineReader, KeepsDataBehindALineForTheNextCall) {
    ChunkSource source("+OK\r\nrest without end", 100);
    VqLineReader reader;
    const char* line;
    int length;
    ASSERT_EQ(reader.ReadLine(source, line, length), 0);
    EXPECT_EQ(std::string(line, length), "+OK\r\n");
    // 5 is the length of "+OK\r\n". 21 is the whole wire, which arrived in one receive, so 16
    // bytes are still waiting in the buffer.
    EXPECT_EQ(reader.receivePosition(), 5);
    EXPECT_EQ(reader.receiveCount(), 21);
    EXPECT_EQ(reader.ReadLine(source, line, length), -1);  // the source has ended
}

TEST(LineReader, DeliversALongLineInPiecesOf8191Bytes) {
    // 2 × 8191 + 100 'a's followed by CR LF come out as two full 8191-byte pieces and then the
    // last 100 bytes with the line end. With "next" that makes four lines.
    const std::string longLine = std::string(2 * 8191 + 100, 'a') + "\r\n";
    ChunkSource source(longLine + "next\r\n", 5000);
    VqLineReader reader;
    const std::vector<std::string> lines = ReadAll(source, reader);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 8191u);
    EXPECT_EQ(lines[1].size(), 8191u);
    EXPECT_EQ(lines[2], std::string(100, 'a') + "\r\n");
    EXPECT_EQ(lines[3], "next\r\n");
}

TEST(LineReader, CrClosingAPieceStillPairsWithTheLfAfterIt) {
    const std::string wire = std::string(8190, 'a') + "\r\n.\r\n";
    // 8190 'a's plus the CR fill the first 8191-byte receive, so this piece ends on a CR whose LF
    // has not arrived. The piece is not marked as ending a line until the lone "\n" follows.
    ChunkSource source(wire, 8191);
    VqLineReader reader;
    const char* line;
    int length;
    ASSERT_EQ(reader.ReadLine(source, line, length), 0);
    EXPECT_EQ(length, 8191);
    EXPECT_FALSE(reader.pieceEndsLine());
    ASSERT_EQ(reader.ReadLine(source, line, length), 0);
    EXPECT_EQ(std::string(line, length), "\n");
    // The lone LF completes the CR LF. That makes the following ".\r\n" a line start, so the
    // unstuffer can take it as the terminator.
    EXPECT_TRUE(reader.pieceEndsLine());
    ASSERT_EQ(reader.ReadLine(source, line, length), 0);
    EXPECT_EQ(std::string(line, length), ".\r\n");
    EXPECT_TRUE(reader.pieceStartsLine());
}

// A wire form for Unstuff and the data it must yield; "<cut>" marks a block whose terminator never
// came.
struct UnstuffCase {
    const char* name;
    std::string wire;
    std::string data;
};

TEST(DotUnstuffer, RemovesStuffingAndStopsAtTheTerminatingLineAtEverySplit) {
    const std::string piece(8191, 'p');
    // In "dot inside" the bytes after the terminator are never read into the data. In "bare LF"
    // the first ".\r\n" follows a lone LF, so it is not at a line start and stays data; only the
    // second one ends the block.
    const std::vector<UnstuffCase> cases = {
        {"empty", ".\r\n", ""},
        {"plain", "a\r\nb\r\n.\r\n", "a\r\nb\r\n"},
        {"stuffed", "..x\r\n...\r\n..\r\n.\r\n", ".x\r\n..\r\n.\r\n"},
        {"dot inside", "a.b\r\n.\r\nafter", "a.b\r\n"},
        {"bare LF is not a line end", "a\n.\r\n.\r\n", "a\n.\r\n"},
        {"no terminator", "a\r\n", "<cut>a\r\n"},
        // A long line whose next piece begins with a dot: data, not stuffing, not the end.
        {"piece starts with dot", piece + ".\r\n.\r\n", piece + ".\r\n"},
        {"piece starts with dots", piece + "..x\r\n.\r\n", piece + "..x\r\n"},
        // The CR that closes a piece pairs with the LF that opens the next: a real line start.
        {"line end across pieces", std::string(8190, 'q') + "\r\n..\r\n.\r\n",
         std::string(8190, 'q') + "\r\n.\r\n"},
    };
    for (const UnstuffCase& c : cases) {
        // Wires over 100 bytes hold 8191-byte pieces, so they step by 997 to keep the number of
        // runs down. Short wires try every size.
        const size_t step = c.wire.size() > 100 ? 997 : 1;
        for (size_t chunk = 1; chunk <= c.wire.size(); chunk += step) {
            ChunkSource source(c.wire, chunk);
            EXPECT_EQ(Unstuff(source), c.data) << c.name << ", chunk " << chunk;
        }
        // A single receive boundary placed after cut bytes, moved through every position.
        for (size_t cut = 1; cut < c.wire.size(); cut += step) {
            ChunkSource source(c.wire, std::vector<size_t>{cut});
            EXPECT_EQ(Unstuff(source), c.data) << c.name << ", cut at " << cut;
        }
    }
}

// A body and the exact wire form Stuff must produce for it.
struct StuffCase {
    const char* name;
    std::string body;
    std::string wire;
};

TEST(DotStuffer, DoublesLineStartDotsAndClosesTheBodyAtEveryPieceSize) {
    // Only dots at a line start are doubled. "q.r" and the ".y" after a bare LF stay as they are.
    const std::vector<StuffCase> cases = {
        {"empty", "", ".\r\n"},
        {"ends with line end", "a\r\n", "a\r\n.\r\n"},
        {"no final line end", "a\r\nb", "a\r\nb\r\n.\r\n"},
        {"starts with dot", ".a\r\n", "..a\r\n.\r\n"},
        {"dot lines", "x\r\n.\r\n..\r\nq.r\r\n", "x\r\n..\r\n...\r\nq.r\r\n.\r\n"},
        {"bare LF", "x\n.y\r\n", "x\n.y\r\n.\r\n"},
        {"only a dot", ".", "..\r\n.\r\n"},
    };
    for (const StuffCase& c : cases) {
        // Piece sizes run to one past the body length, so at least one run passes the whole body
        // as a single piece.
        for (size_t piece = 1; piece <= c.body.size() + 1; ++piece) {
            EXPECT_EQ(Stuff(c.body, piece, 1024), c.wire) << c.name << ", piece " << piece;
        }
        // A 2-byte staging buffer makes most stage calls return only part of their piece.
        EXPECT_EQ(Stuff(c.body, 1024, 2), c.wire) << c.name << ", tiny staging";
    }
}

TEST(DotStuffer, StagesAPieceFullOfDotLinesWithinTheBuffer) {
    std::string body;
    while (body.size() < 1024) body += ".\r\n";
    // The body is ".\r\n" repeated and cut to 1024 bytes. It has 342 line-start dots, so the
    // stuffed form is 1366 bytes and cannot fit one 1024-byte buffer.
    body.resize(1024);
    VqDotStuffer stuffer;
    char out[1024];
    size_t position = 0;
    std::string wire;
    int stages = 0;
    while (position < body.size()) {
        size_t produced = 0;
        const size_t consumed = stuffer.stage(body.data() + position, body.size() - position, out,
                                              sizeof out, produced);
        // A stage that consumed nothing would make this loop spin forever, so each call must move
        // forward.
        ASSERT_GT(consumed, 0u);
        EXPECT_LE(produced, 1024u);
        wire.append(out, produced);
        position += consumed;
        ++stages;
    }
    EXPECT_GE(stages, 2);
    std::string expected;
    for (size_t i = 0; i < body.size(); ++i) {
        // Builds the expected wire independently: a dot at offset 0, or right after CR LF, gets a
        // second dot.
        const bool lineStart = i == 0 || (i >= 2 && body[i - 2] == '\r' && body[i - 1] == '\n');
        if (body[i] == '.' && lineStart) expected += '.';
        expected += body[i];
    }
    EXPECT_EQ(wire, expected);
}

TEST(DotStuffer, StopsInFrontOfADotThatNeedsDoublingWithOneByteOfRoomLeft) {
    // 1021 'a's and CR LF fill 1023 of the 1024 output bytes. The dot after them needs two bytes,
    // so stage must stop in front of it rather than split the doubling.
    const std::string body = std::string(1021, 'a') + "\r\n.b";
    VqDotStuffer stuffer;
    char out[1024];
    size_t produced = 0;
    EXPECT_EQ(stuffer.stage(body.data(), body.size(), out, sizeof out, produced), 1023u);
    EXPECT_EQ(produced, 1023u);
    EXPECT_TRUE(stuffer.endsWithLineEnd());
    // Given the remaining ".b" while still at a line start, the dot comes out doubled.
    EXPECT_EQ(stuffer.stage(body.data() + 1023, 2, out, sizeof out, produced), 2u);
    EXPECT_EQ(std::string(out, produced), "..b");
}

TEST(DotStuffing, UnstuffingWhatWasStuffedGivesTheBodyBack) {
    // Bodies built from the pieces that matter: dots, line ends, lone CRs and LFs, and runs that
    // put a dot right behind an 8191-byte piece boundary. Replay a failure with
    // --gtest_random_seed.
    std::mt19937 random(testing::UnitTest::GetInstance()->random_seed());
    const std::vector<std::string> parts = {".",
                                            "\r\n",
                                            "\r",
                                            "\n",
                                            "a",
                                            "..",
                                            std::string(8189, 'x'),
                                            std::string(8190, 'x'),
                                            std::string(8191, 'x')};
    for (int round = 0; round < 300; ++round) {
        std::string body;
        // Up to 11 parts; a count of zero gives an empty body.
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) body += parts[random() % parts.size()];
        // Piece sizes of 1 to 1500 vary where the stuffer's pieces break relative to line starts.
        const std::string wire = Stuff(body, 1 + random() % 1500, 1024);
        // Stuff adds CR LF before the terminator when the body lacks one, so in that case the
        // unstuffed data is the body plus "\r\n". An empty body needs nothing added.
        const bool endsWithLineEnd =
            body.empty() || (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0);
        std::vector<size_t> cuts;
        // Twenty receive sizes of 1 to 9000 bytes each, so boundaries land both inside and across
        // the reader's 8191-byte pieces.
        for (int i = 0; i < 20; ++i) cuts.push_back(1 + random() % 9000);
        ChunkSource source(wire, cuts);
        ASSERT_EQ(Unstuff(source), endsWithLineEnd ? body : body + "\r\n")
            << "round " << round << ", body of " << body.size() << " bytes";
    }
}

}  // namespace
