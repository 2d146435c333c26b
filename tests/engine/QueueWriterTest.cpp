/*
 * Exercises QueueWriter, which stores each downloaded message in the spool's RCV folder as a pair
 * named after the mailbox and a drawn number. The pair is a .rcp file holding the sender line and
 * then one CR LF line per recipient, plus a .rcv file holding the message text, in which each CR
 * LF line end is stored as CR CR LF. The tests call the writer in its required order. beginPair
 * draws the number and writes the .rcp, the text goes to a .partial file, and flushToDisk makes
 * the files durable and renames the .partial to .rcv. A fault-injecting file system checks how
 * syncs are batched and how failures are handled. MessagePayload and QueueReader read pairs back
 * the way an upload pass does.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/spool/MessagePayload.h"
#include "engine/spool/QueueReader.h"
#include "engine/spool/QueueWriter.h"
#include "engine/spool/Spool.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// The message payload as an upload pass sends it: every piece MessagePayload gives, joined.
std::optional<std::string> payloadOf(const std::string& path) {
    // An open that fails gives nullopt rather than an empty string, so a missing file can be told
    // apart from one that has no complete line.
    std::optional<MessagePayload> file = MessagePayload::open(*FileSystem::posix(), path);
    if (!file) return std::nullopt;
    std::string payload;
    // An empty piece marks the end, so the loop collects every piece the reader hands out.
    for (std::string_view piece = file->next(); !piece.empty(); piece = file->next()) {
        payload.append(piece);
    }
    return payload;
}

class QueueWriterTest : public ::testing::Test {
protected:
    // Each test gets a fresh work folder whose spool folders already exist, so the writer's
    // failures come only from what a test sets up.
    void SetUp() override { Spool(work.folder()).createFolders(); }

    std::vector<std::string> rcvEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work.file("RCV"))) {
            names.push_back(entry.path().filename().string());
        }
        // Sorting by name makes the listing comparisons independent of the order in which the
        // directory returns entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempWorkFolder work;
};

TEST_F(QueueWriterTest, WritesADownloadedMessageAsReceived) {
    QueueWriter writer(work.folder(), 0);
    // The sender becomes the first line of the .rcp, and beginPair creates that file at once,
    // which is why it is listed before any flush.
    ASSERT_TRUE(writer.beginPair("ALICE@EXAMPLE.COM"));
    EXPECT_TRUE(writer.addRecipient("BOB@LOCAL"));
    // A repeated recipient is kept rather than merged, so the .rcp below lists BOB@LOCAL twice.
    EXPECT_TRUE(writer.addRecipient("BOB@LOCAL"));
    EXPECT_TRUE(writer.addRecipient("ANN@LOCAL"));
    ASSERT_TRUE(writer.finishPair("Subject: x\r\n\r\nhi\r\n", QueueWriter::Warning::None));
    // No upload pass sees the pair before its bytes are on the disk.
    EXPECT_EQ(rcvEntries(), (std::vector<std::string>{"0-1.partial", "0-1.rcp"}));
    // Only the flush renames 0-1.partial to 0-1.rcv, so the listing after it shows the finished
    // pair.
    ASSERT_TRUE(writer.flushToDisk());

    // Mailbox 0 with no counter file yet draws number 1, which gives the names 0-1.rcp and
    // 0-1.rcv.
    EXPECT_EQ(writer.queueNumber(), 1);
    EXPECT_EQ(writer.messageFile(), work.file("RCV/0-1.rcv"));
    EXPECT_EQ(readBytes(work.file("RCV/0-1.rcp")),
              "ALICE@EXAMPLE.COM\r\nBOB@LOCAL\r\nBOB@LOCAL\r\nANN@LOCAL\r\n");
    // Each CR LF of the text is stored with one more CR, so "hi\r\n" becomes "hi\r\r\n". The
    // read-back test shows that the reader removes that CR again.
    EXPECT_EQ(readBytes(work.file("RCV/0-1.rcv")), "Subject: x\r\r\n\r\r\nhi\r\r\n");
    EXPECT_EQ(rcvEntries(), (std::vector<std::string>{"0-1.rcp", "0-1.rcv"}));
}

TEST_F(QueueWriterTest, AMessageWrittenPieceByPieceHasTheBytesOfOneWrittenWhole) {
    const std::string text = "Subject: x\r\n\r\nline\r\nbare\nsplit\r\n";
    QueueWriter whole(work.folder(), 0);
    ASSERT_TRUE(whole.beginPair("S@X"));
    ASSERT_TRUE(whole.finishPair(text, QueueWriter::Warning::None));
    ASSERT_TRUE(whole.flushToDisk());

    // Mailbox 1 shares the counter with the first writer, which used 1, so this pair is 1-2.
    QueueWriter streamed(work.folder(), 1);
    ASSERT_TRUE(streamed.beginPair("S@X"));
    ASSERT_TRUE(streamed.beginMessage());
    // The pieces as they arrive, one of them ending between CR and LF.
    for (std::string_view piece : {"Subject: x\r\n", "\r\n", "line\r\nbare\n", "split\r", "\n"}) {
        streamed.writeMessage(piece);
    }
    // While the message streams, the pair sits under the .partial name, next to a .rcp that
    // already exists.
    EXPECT_EQ(rcvEntries(),
              (std::vector<std::string>{"0-1.rcp", "0-1.rcv", "1-2.partial", "1-2.rcp"}));
    // Recipients may still be added after the text. finishPair with empty text adds nothing to
    // what writeMessage wrote, since the result matches the whole-text file.
    ASSERT_TRUE(streamed.addRecipient("A@LOCAL"));
    ASSERT_TRUE(streamed.finishPair("", QueueWriter::Warning::None));
    ASSERT_TRUE(streamed.flushToDisk());
    EXPECT_EQ(readBytes(work.file("RCV/1-2.rcv")), readBytes(work.file("RCV/0-1.rcv")));
    EXPECT_EQ(readBytes(work.file("RCV/1-2.rcp")), "S@X\r\nA@LOCAL\r\n");

    // A message that cannot be finished leaves nothing of its pair.
    ASSERT_TRUE(streamed.beginPair("S@X"));
    ASSERT_TRUE(streamed.beginMessage());
    streamed.writeMessage("cut short");
    // discardPair removes both the .partial and the .rcp of the unfinished pair, so the listing
    // returns to the two finished pairs.
    streamed.discardPair();
    EXPECT_EQ(rcvEntries(), (std::vector<std::string>{"0-1.rcp", "0-1.rcv", "1-2.rcp", "1-2.rcv"}));
}

TEST_F(QueueWriterTest, WritesASkippedMessageWithItsWarning) {
    // A counter of 16 for mailbox 3 makes the next pair 3-17, and the one after it 3-18.
    writeBytes(work.file("rxnumber.cnt"), "16");
    QueueWriter writer(work.folder(), 3);
    ASSERT_TRUE(writer.beginPair("NO-SENDER@VELQUORIN.INVALID"));
    // The warning is appended after the text as stored lines ending in an empty line, and the text
    // itself is kept unchanged.
    ASSERT_TRUE(
        writer.finishPair("From: a@b\r\n\r\nline\r\n", QueueWriter::Warning::RefusedSender));
    ASSERT_TRUE(writer.flushToDisk());
    EXPECT_EQ(readBytes(work.file("RCV/3-17.rcp")), "NO-SENDER@VELQUORIN.INVALID\r\n");
    EXPECT_EQ(readBytes(work.file("RCV/3-17.rcv")),
              "From: a@b\r\r\n\r\r\nline\r\r\n"
              "\r\r\n!!!Velquorin WARNING!!!This email has not been downloaded by Velquorin.\r\r\n"
              "As the email is from unathurised sender.\r\r\n\r\r\n");

    ASSERT_TRUE(writer.beginPair("X@Y"));
    // With empty text only the warning block is stored, and its second line depends on the kind of
    // warning.
    ASSERT_TRUE(writer.finishPair("", QueueWriter::Warning::OverSizeLimit));
    ASSERT_TRUE(writer.flushToDisk());
    EXPECT_EQ(readBytes(work.file("RCV/3-18.rcv")),
              "\r\r\n!!!Velquorin WARNING!!!This email has not been downloaded by Velquorin.\r\r\n"
              "As the email size was more then the specified limit.\r\r\n\r\r\n");
}

TEST_F(QueueWriterTest, NoSenderAddressIsAValidAddressUnderAReservedDomain) {
    // The fallback sender must itself pass as an address: at least one byte before '@', at most
    // 128 bytes long, and under the reserved .invalid top-level domain, so it can never resolve.
    const std::string_view address = noSenderAddress;
    const std::size_t at = address.find('@');
    ASSERT_NE(at, std::string_view::npos);
    EXPECT_GT(at, 0u);
    EXPECT_LE(address.size(), 128u);
    EXPECT_TRUE(address.ends_with(".invalid"));
}

TEST_F(QueueWriterTest, RefusesAddressesThatCouldInjectLines) {
    QueueWriter writer(work.folder(), 0);
    // A sender containing a line break is not refused. beginPair still succeeds, and the .rcp
    // records the fallback no-sender address in its place.
    ASSERT_TRUE(writer.beginPair("EVIL@X\nVICTIM@LOCAL"));
    // CR LF, a NUL byte and a tab each make addRecipient return false, and a refused address
    // writes nothing to the .rcp.
    EXPECT_FALSE(writer.addRecipient("A@LOCAL\r\nB@LOCAL"));
    EXPECT_FALSE(writer.addRecipient(std::string_view("A@LOCAL\0B", 9)));
    EXPECT_FALSE(writer.addRecipient("TAB\t@LOCAL"));
    EXPECT_TRUE(writer.addRecipient("OK@LOCAL"));
    ASSERT_TRUE(writer.finishPair("x\r\n", QueueWriter::Warning::None));
    // The .rcp can be read without a flush because beginPair and addRecipient write it directly,
    // unlike the message file.
    EXPECT_EQ(readBytes(work.file("RCV/0-1.rcp")), "NO-SENDER@VELQUORIN.INVALID\r\nOK@LOCAL\r\n");
}

TEST_F(QueueWriterTest, SkipsQueueNumbersWhosePairStillWaits) {
    // The counter is 4 for mailbox 2. Number 5 has a full pair and 6 has an orphan .rcp, so both
    // are passed over and 7 is used. 1-7.rcv does not block 7 because names are per mailbox.
    writeBytes(work.file("rxnumber.cnt"), "4");
    writeBytes(work.file("RCV/2-5.rcp"), "WAITING\r\n");
    writeBytes(work.file("RCV/2-5.rcv"), "waiting message\r\r\n");
    writeBytes(work.file("RCV/2-6.rcp"), "ORPHAN\r\n");
    writeBytes(work.file("RCV/1-7.rcv"), "another mailbox's pair does not matter\r\r\n");

    QueueWriter writer(work.folder(), 2);
    ASSERT_TRUE(writer.beginPair("S@X"));
    ASSERT_TRUE(writer.finishPair("new\r\n", QueueWriter::Warning::None));
    ASSERT_TRUE(writer.flushToDisk());
    EXPECT_EQ(writer.queueNumber(), 7);
    // The passed-over files keep their bytes, and the counter is left at the number actually used.
    EXPECT_EQ(readBytes(work.file("RCV/2-5.rcv")), "waiting message\r\r\n");
    EXPECT_EQ(readBytes(work.file("RCV/2-6.rcp")), "ORPHAN\r\n");
    EXPECT_EQ(readBytes(work.file("RCV/2-7.rcv")), "new\r\r\n");
    EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), "7");
}

TEST_F(QueueWriterTest, FailsWhenEveryNumberIsTaken) {
    // With numbers 1 to 9998 taken for mailbox 0, beginPair has nothing to draw. It returns EEXIST
    // with a path instead of writing over a pair.
    for (int n = 1; n <= 9998; ++n)
        writeBytes(work.file("RCV/0-" + std::to_string(n) + ".rcv"), "");
    QueueWriter writer(work.folder(), 0);
    const Status full = writer.beginPair("S@X");
    EXPECT_EQ(full.errorNumber(), EEXIST);
    EXPECT_FALSE(full.path().empty());
    // The first taken file is still empty, so it was not touched.
    EXPECT_EQ(readBytes(work.file("RCV/0-1.rcv")), "");
}

TEST_F(QueueWriterTest, ReportsTheFileThatCouldNotBeCreated) {
    TempWorkFolder noSpool;
    // Without the spool folders the .rcp cannot be created, and the Status names that path
    // together with ENOENT.
    QueueWriter writer(noSpool.folder(), 1);
    const Status noFolder = writer.beginPair("S@X");
    EXPECT_EQ(noFolder.path(), noSpool.file("RCV/1-1.rcp"));
    EXPECT_EQ(noFolder.errorNumber(), ENOENT);
    // The counter is written before the file is tried, so a failed create still advances it.
    EXPECT_EQ(readBytes(noSpool.file("rxnumber.cnt")), "1");  // the number is used up

    // The message file's temporary name is blocked by a folder: no ".rcv" appears.
    QueueWriter blocked(work.folder(), 0);
    // A non-empty folder occupying 0-1.partial makes writing the message fail.
    ASSERT_EQ(::mkdir(work.file("RCV/0-1.partial").c_str(), 0700), 0);
    writeBytes(work.file("RCV/0-1.partial/x"), "");
    ASSERT_TRUE(blocked.beginPair("S@X"));
    // finishPair reports an I/O error naming the final .rcv path rather than the temporary one,
    // and the .rcp that beginPair wrote stays in place.
    const Status notFinished = blocked.finishPair("text\r\n", QueueWriter::Warning::None);
    EXPECT_TRUE(notFinished.isIoError());
    EXPECT_EQ(notFinished.path(), work.file("RCV/0-1.rcv"));
    EXPECT_FALSE(fileExists(work.file("RCV/0-1.rcv")));
    EXPECT_TRUE(fileExists(work.file("RCV/0-1.rcp")));
}

TEST_F(QueueWriterTest, LeavesNoTemporaryFileAndFlushesWhatItWrote) {
    QueueWriter writer(work.folder(), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writer.beginPair("S@X"));
        ASSERT_TRUE(writer.finishPair("m\r\n", QueueWriter::Warning::None));
    }
    EXPECT_TRUE(writer.flushToDisk().ok());
    EXPECT_EQ(rcvEntries(), (std::vector<std::string>{"0-1.rcp", "0-1.rcv", "0-2.rcp", "0-2.rcv",
                                                      "0-3.rcp", "0-3.rcv"}));
    // An upload pass moved one pair away meanwhile.
    std::filesystem::rename(work.file("RCV/0-2.rcv"), work.file("XMT/0-2.rcv"));
    // A later pair and flush must still succeed after a pair this writer published earlier has
    // left RCV.
    ASSERT_TRUE(writer.beginPair("S@X"));
    ASSERT_TRUE(writer.finishPair("m\r\n", QueueWriter::Warning::None));
    EXPECT_TRUE(writer.flushToDisk().ok());
}

// The seam's faults on the way of a pair into RCV.
class QueueWriterFaultTest : public QueueWriterTest {
protected:
    // Every file operation of the writer goes through this double, which counts steps by a part of
    // their path and can fail a chosen step. folder points the writer at the test's own work
    // folder.
    std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();
    WorkFolder folder{work.path(), files};
};

TEST_F(QueueWriterFaultTest, TheSessionsFilesAreMadeDurableInOneBatchAndAFailureIsReported) {
    QueueWriter writer(folder, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writer.beginPair("S@X"));
        ASSERT_TRUE(writer.finishPair("m\r\n", QueueWriter::Warning::None));
    }
    // One sync of the file system that holds RCV for the pairs' bytes, one for their names, not
    // one per file.
    EXPECT_TRUE(writer.flushToDisk().ok());
    // No per-file sync touches anything under RCV. The two file-system syncs cover all three
    // pairs.
    EXPECT_EQ(files->count(FaultyFileSystem::Step::Sync, "/RCV/"), 0);
    EXPECT_EQ(files->count(FaultyFileSystem::Step::SyncFileSystem, "/RCV"), 2);
    // Nothing new: nothing to wait for.
    EXPECT_TRUE(writer.flushToDisk().ok());
    // The count stays at 2 because a flush with no new pairs issues no sync.
    EXPECT_EQ(files->count(FaultyFileSystem::Step::SyncFileSystem, "/RCV"), 2);

    // A failed sync publishes nothing, now or later.
    ASSERT_TRUE(writer.beginPair("S@X"));
    ASSERT_TRUE(writer.finishPair("m\r\n", QueueWriter::Warning::None));
    // Failing the sync of RCV with EIO makes the flush return a Status whose path is the RCV
    // folder.
    files->fail(FaultyFileSystem::Step::SyncFileSystem, "/RCV", EIO);
    EXPECT_EQ(writer.flushToDisk().path(), work.file("RCV"));
    files->heal();
    // After heal the same error comes back, so the failure sticks and pair 0-4 is never renamed to
    // .rcv.
    EXPECT_EQ(writer.flushToDisk().path(), work.file("RCV"));
    EXPECT_FALSE(fileExists(work.file("RCV/0-4.rcv")));
    // discardUnpublished deletes what the failed flush left behind, bringing RCV back to the three
    // published pairs.
    writer.discardUnpublished();
    EXPECT_EQ(rcvEntries(), (std::vector<std::string>{"0-1.rcp", "0-1.rcv", "0-2.rcp", "0-2.rcv",
                                                      "0-3.rcp", "0-3.rcv"}));
}

TEST_F(QueueWriterFaultTest, AMessageFileThatCannotBeRenamedLeavesNoMessageFile) {
    QueueWriter writer(folder, 0);
    // Only the rename of 0-1.partial fails; writing and syncing the files still succeed.
    files->fail(FaultyFileSystem::Step::Rename, "0-1.partial", EIO);
    ASSERT_TRUE(writer.beginPair("S@X"));
    ASSERT_TRUE(writer.finishPair("m\r\n", QueueWriter::Warning::None));
    // The message combines the final .rcv path with the errno text.
    EXPECT_EQ(writer.flushToDisk().toString(),
              "I/O error: " + work.file("RCV/0-1.rcv") + ": Input/output error");
    EXPECT_EQ(rcvEntries(), (std::vector<std::string>{"0-1.partial", "0-1.rcp"}));
    // After discarding, neither the .partial nor the .rcp is left, so nothing half-finished
    // remains.
    writer.discardUnpublished();
    EXPECT_TRUE(rcvEntries().empty());
}

TEST_F(QueueWriterFaultTest, AnUnwrittenCounterNeverOverwritesTheWaitingPair) {
    QueueWriter writer(folder, 0);
    // The counter file can never be written, so each draw starts from the same stored value.
    files->fail(FaultyFileSystem::Step::Write, "rxnumber.cnt", ENOSPC);
    ASSERT_TRUE(writer.beginPair("FIRST@X"));
    ASSERT_TRUE(writer.finishPair("first\r\n", QueueWriter::Warning::None));
    // The first pair still gets number 1 and flushes normally.
    ASSERT_TRUE(writer.flushToDisk());
    // Every draw gives 1 again, and 1 is taken: the second message finds no number.
    const Status second = writer.beginPair("SECOND@X");
    // With number 1 drawn again, beginPair ends with EEXIST on 0-1.rcp, and the first pair's bytes
    // below stay as they were.
    EXPECT_EQ(second.path(), work.file("RCV/0-1.rcp"));
    EXPECT_EQ(second.errorNumber(), EEXIST);
    EXPECT_EQ(readBytes(work.file("RCV/0-1.rcv")), "first\r\r\n");
    EXPECT_EQ(readBytes(work.file("RCV/0-1.rcp")), "FIRST@X\r\n");
    EXPECT_EQ(rcvEntries(), (std::vector<std::string>{"0-1.rcp", "0-1.rcv"}));
}

TEST_F(QueueWriterTest, ReadsAPairBackAsTheUploadSendsIt) {
    QueueWriter writer(work.folder(), 0);
    ASSERT_TRUE(writer.beginPair("S@X"));
    ASSERT_TRUE(writer.addRecipient("A@LOCAL"));
    ASSERT_TRUE(writer.addRecipient("B@LOCAL"));
    ASSERT_TRUE(writer.finishPair("abc\r\n\r\nbody\r\n", QueueWriter::Warning::None));
    ASSERT_TRUE(writer.flushToDisk());

    // The reader returns the text exactly as it was given to finishPair, with the extra stored CR
    // removed.
    auto payload = payloadOf(writer.messageFile());
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(*payload, "abc\r\n\r\nbody\r\n");
    // readRecipients splits the .rcp into the sender, taken from the first line, and the recipient
    // addresses in their order.
    auto recipients = QueueReader::readRecipients(*FileSystem::posix(), writer.recipientFile());
    ASSERT_TRUE(recipients.has_value());
    EXPECT_EQ(recipients->sender, "S@X");
    EXPECT_EQ(recipients->addresses, (std::vector<std::string>{"A@LOCAL", "B@LOCAL"}));
}

TEST_F(QueueWriterTest, ALargeMessageIsReadBackPieceByPieceWithTheBytesOfTheWholeFile) {
    // Several pieces of the reader, a CR LF stored across a piece boundary, a last fragment.
    std::string text;
    for (int i = 0; text.size() < 200 * 1024; ++i) text += "line " + std::to_string(i) + "\r\n";
    text += "no line end";
    QueueWriter writer(work.folder(), 0);
    ASSERT_TRUE(writer.beginPair("S@X"));
    ASSERT_TRUE(writer.finishPair(text, QueueWriter::Warning::None));
    ASSERT_TRUE(writer.flushToDisk());
    std::optional<MessagePayload> payload =
        MessagePayload::open(*FileSystem::posix(), writer.messageFile());
    ASSERT_TRUE(payload.has_value());
    // The trailing "no line end" fragment is not part of the payload, so expected keeps the text
    // up to and including its last LF.
    const std::string expected = text.substr(0, text.rfind('\n') + 1);
    // size() reports the payload length before any piece is read, and it must match the total of
    // the pieces.
    EXPECT_EQ(payload->size(), expected.size());
    std::string read;
    int pieces = 0;
    for (std::string_view piece = payload->next(); !piece.empty(); piece = payload->next()) {
        read.append(piece);
        ++pieces;
    }
    // Comparing with == inside EXPECT_TRUE keeps a 200 KiB mismatch from being printed in full.
    EXPECT_TRUE(read == expected);
    EXPECT_GT(pieces, 2);
}

TEST_F(QueueWriterTest, ReadsDamagedQueueFilesWithoutLosingWhatIsThere) {
    struct Case {
        std::string rcv;
        std::string payload;
    };
    // Each case pairs stored bytes with the payload read from them. Only complete lines ending in
    // LF count, a CR just before an LF is dropped, and a NUL is kept as data. So "one\r\ntwo"
    // gives "one\n", and "cr only\rlines\r", which has no LF, gives nothing.
    const Case cases[] = {
        {"", ""},
        {"no line end at all", ""},
        {"one\r\ntwo", "one\n"},
        {"cr only\rlines\r", ""},
        {std::string("nul\0\r\n", 6), std::string("nul\0\n", 5)},
    };
    for (const Case& c : cases) {
        // The same file is overwritten for each case.
        writeBytes(work.file("RCV/9-1.rcv"), c.rcv);
        EXPECT_EQ(payloadOf(work.file("RCV/9-1.rcv")), c.payload);
    }
    // An .rcp with no line end still yields its text as the sender, with no addresses.
    writeBytes(work.file("RCV/9-1.rcp"), "SENDER-WITHOUT-LF");
    auto recipients = QueueReader::readRecipients(*FileSystem::posix(), work.file("RCV/9-1.rcp"));
    EXPECT_EQ(recipients->sender, "SENDER-WITHOUT-LF");
    EXPECT_TRUE(recipients->addresses.empty());
    // An unfinished last line is not taken as an address, so only "A" is returned.
    writeBytes(work.file("RCV/9-1.rcp"), "S\r\nA\r\nHALF");
    recipients = QueueReader::readRecipients(*FileSystem::posix(), work.file("RCV/9-1.rcp"));
    EXPECT_EQ(recipients->addresses, std::vector<std::string>{"A"});
    // A missing file gives no value from either reader, which differs from an empty payload.
    EXPECT_FALSE(payloadOf(work.file("RCV/missing.rcv")).has_value());
    EXPECT_FALSE(QueueReader::readRecipients(*FileSystem::posix(), work.file("RCV/missing.rcp"))
                     .has_value());
}

}  // namespace
