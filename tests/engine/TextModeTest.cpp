/*
 * Tests the text-mode translation, in which each LF written is stored as CR LF and every other
 * byte, including a lone CR, NUL and 0x1A, is stored as is. Decoding must undo this however the
 * stored bytes are split into pieces. The same translation is checked through TextFileReader,
 * which returns lines and then a final unterminated fragment, and through TextFileWriter, whose
 * failures make good() false and are returned by close as a Status carrying errno and path. Status
 * itself is checked for its ok default and for the corruption form.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/files/Status.h"
#include "engine/files/TextFileReader.h"
#include "engine/files/TextFileWriter.h"
#include "engine/text/TextMode.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// written is the text before encoding, and stored is the bytes on disk.
struct Translation {
    std::string written;
    std::string stored;
};

// Pairs that go both ways: what is written, and the bytes on disk.
const Translation kRoundTrips[] = {
    {"", ""},
    {"\n", "\r\n"},
    {"abc\r\n", "abc\r\r\n"},
    {"a\nb\n", "a\r\nb\r\n"},
    {"\r", "\r"},
    {"\x1a\n\x1a", "\x1a\r\n\x1a"},
    {std::string("nul\0\n", 5), std::string("nul\0\r\n", 6)},
    {"\r\r\n\n", "\r\r\r\n\r\n"},
};

TEST(TextMode, EncodesEveryLfAsCrLfAndNothingElse) {
    // Only an LF gains a CR: "abc\r\n" is stored as "abc\r\r\n" because the CR already there is
    // plain data.
    for (const auto& t : kRoundTrips) EXPECT_EQ(TextMode::encode(t.written), t.stored) << t.written;
}

TEST(TextMode, DecodesStoredBytesBackWhateverTheSplit) {
    for (const auto& t : kRoundTrips) {
        EXPECT_EQ(TextMode::decode(t.stored), t.written);
        // Every split into two pieces, and one byte at a time.
        for (std::size_t cut = 0; cut <= t.stored.size(); ++cut) {
            // A fresh decoder is used for each cut, and cut runs from 0 to the full size so that
            // an empty first or second piece is tried too. A CR at the end of the first piece must
            // be held back until the next piece shows whether an LF follows.
            TextMode::Decoder decoder;
            std::string out;
            decoder.decode(std::string_view(t.stored).substr(0, cut), out);
            decoder.decode(std::string_view(t.stored).substr(cut), out);
            // finish releases a CR still held at the end of the stream, and it stays a lone CR.
            decoder.finish(out);
            EXPECT_EQ(out, t.written) << "cut at " << cut;
        }
        TextMode::Decoder decoder;
        std::string out;
        for (char c : t.stored) decoder.decode(std::string_view(&c, 1), out);
        decoder.finish(out);
        EXPECT_EQ(out, t.written);
    }
}

TEST(TextMode, KeepsLoneCrAndCrAtTheEndOfTheStream) {
    // A CR without a following LF survives decoding, including one at the very end.
    EXPECT_EQ(TextMode::decode("a\rb\r"), "a\rb\r");
    EXPECT_EQ(TextMode::decode("\r\r"), "\r\r");
}

TEST(TextFileReader, SplitsLinesAndReportsAFinalFragment) {
    TempWorkFolder work;
    const std::string path = work.file("lines");
    // "two\rstill two" shows that a lone CR is not a line end, and "last" has no line end, so it
    // comes back as a Fragment.
    writeBytes(path, "one\r\n\r\ntwo\rstill two\r\nlast");
    TextFileReader reader(*FileSystem::posix(), path);
    ASSERT_TRUE(reader.isOpen());
    std::string line;
    EXPECT_EQ(reader.readLine(line), TextFileReader::LineResult::Line);
    EXPECT_EQ(line, "one");
    EXPECT_EQ(reader.readLine(line), TextFileReader::LineResult::Line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(reader.readLine(line), TextFileReader::LineResult::Line);
    EXPECT_EQ(line, "two\rstill two");
    EXPECT_EQ(reader.readLine(line), TextFileReader::LineResult::Fragment);
    EXPECT_EQ(line, "last");
    // Once the fragment has been returned, nothing is left and the result is End.
    EXPECT_EQ(reader.readLine(line), TextFileReader::LineResult::End);
}

TEST(TextFileReader, JoinsACrLfPairAcrossItsReadBuffer) {
    // The reader fills in 64 KiB pieces: put a CR LF exactly across the boundary.
    TempWorkFolder work;
    const std::string path = work.file("boundary");
    // 65535 x's put the CR as the last byte of the first 64 KiB read and the LF as the first byte
    // of the next.
    std::string stored(64 * 1024 - 1, 'x');
    stored += "\r\nend\r\n";
    writeBytes(path, stored);
    TextFileReader reader(*FileSystem::posix(), path);
    std::string line;
    ASSERT_EQ(reader.readLine(line), TextFileReader::LineResult::Line);
    EXPECT_EQ(line.size(), 64u * 1024 - 1);
    ASSERT_EQ(reader.readLine(line), TextFileReader::LineResult::Line);
    EXPECT_EQ(line, "end");
}

TEST(TextFileWriter, AppendsTranslatedTextAndReportsFailure) {
    TempWorkFolder work;
    FileSystem& files = *FileSystem::posix();
    const std::string path = work.file("out");
    {
        TextFileWriter writer(files, path, TextFileWriter::Mode::Truncate);
        writer.write("a\n");
        EXPECT_TRUE(writer.good());
        EXPECT_TRUE(writer.close().ok());
    }
    {
        TextFileWriter writer(files, path, TextFileWriter::Mode::Append);
        writer.write("b\r\n");
        EXPECT_TRUE(writer.close().ok());
    }
    // The first write becomes "a\r\n", and append keeps it; "b\r\n" becomes "b\r\r\n" because only
    // its LF is translated.
    EXPECT_EQ(readBytes(path), "a\r\nb\r\r\n");

    TextFileWriter missingFolder(files, work.file("no/such/file"), TextFileWriter::Mode::Truncate);
    // The open failed, so the write afterwards makes good() false, and close reports the open's
    // ENOENT together with the path.
    EXPECT_FALSE(missingFolder.isOpen());
    missingFolder.write("x");
    EXPECT_FALSE(missingFolder.good());
    const Status missing = missingFolder.close();
    EXPECT_TRUE(missing.isIoError());
    EXPECT_EQ(missing.path(), work.file("no/such/file"));
    EXPECT_EQ(missing.errorNumber(), ENOENT);

    // /dev/full accepts the open and refuses every byte.
    TextFileWriter full(files, "/dev/full", TextFileWriter::Mode::Append);
    ASSERT_TRUE(full.isOpen());
    full.write("data\n");
    const Status closed = full.close();
    // The refusal from /dev/full is returned by close as ENOSPC with the system's text for that
    // errno.
    EXPECT_EQ(closed.errorNumber(), ENOSPC);
    EXPECT_EQ(closed.toString(), "I/O error: /dev/full: No space left on device");
}

TEST(TextFileWriter, KeepsTheFirstFailureOfTheSeam) {
    TempWorkFolder work;
    FaultyFileSystem files;
    // Only the close step fails, so the write goes through and the close error is the one
    // returned.
    files.fail(FaultyFileSystem::Step::Close, "out", EIO);
    TextFileWriter writer(files, work.file("out"), TextFileWriter::Mode::Truncate);
    writer.write("a\n");
    const Status closed = writer.close();
    EXPECT_TRUE(closed.isIoError());
    EXPECT_EQ(closed.reason(), "Input/output error");
    // After the failed close, good() reports false as well.
    EXPECT_FALSE(writer.good());
}

TEST(Status, OkByDefaultAndCorruptionNamesItsFile) {
    const Status ok;
    EXPECT_TRUE(ok.ok());
    EXPECT_TRUE(static_cast<bool>(ok));
    EXPECT_EQ(ok.toString(), "OK");

    const Status bad = Status::corruption("UIDL/a.uid", "a key holding a line feed");
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.isCorruption());
    EXPECT_FALSE(bad.isIoError());
    // A corruption status carries no errno, so errorNumber is 0.
    EXPECT_EQ(bad.errorNumber(), 0);
    EXPECT_EQ(bad.toString(), "Corruption: UIDL/a.uid: a key holding a line feed");
}

}  // namespace
