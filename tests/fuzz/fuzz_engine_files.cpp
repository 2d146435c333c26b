// libFuzzer target: arbitrary bytes as the content of every data file the engine reads
// (VLQRIN.CFG, the settings beside it, rxnumber.cnt, a UIDL store, a message-id store, senders.dat,
// a queue pair), each loader run on it and its result checked against what the file format
// promises. No loader may crash, hang, leak, lose a waiting message or hand out a number
// outside 1..9998.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config/ConfigFile.h"
#include "engine/config/ConfigRecord.h"
#include "engine/config/Settings.h"
#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"
#include "engine/spool/MessagePayload.h"
#include "engine/spool/QueueReader.h"
#include "engine/spool/QueueWriter.h"
#include "engine/spool/Spool.h"
#include "engine/stores/DuplicateStores.h"
#include "engine/text/TextMode.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// One work folder for the whole run, removed when the process ends. In memory when the machine
// has a tmpfs: on a journalling file system every store update's rename waits for the disk.
const WorkFolder& workFolder() {
    static const WorkFolder folder = [] {
        std::error_code error;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vq-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        static std::string root = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        WorkFolder w(pattern);
        Spool(w).createFolders();
        return w;
    }();
    return folder;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of all lines ended by LF, after the translation.
std::string completeLines(std::string_view decoded) {
    std::size_t lastLf = decoded.rfind('\n');
    return lastLf == std::string_view::npos ? std::string()
                                            : std::string(decoded.substr(0, lastLf + 1));
}

void fuzzTextMode(std::string_view bytes) {
    const std::string whole = TextMode::decode(bytes);
    // Any split gives the same text.
    const std::size_t cut =
        bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
    TextMode::Decoder decoder;
    std::string pieces;
    decoder.decode(bytes.substr(0, cut), pieces);
    decoder.decode(bytes.substr(cut), pieces);
    decoder.finish(pieces);
    check(pieces == whole);
    // What is written reads back unchanged.
    check(TextMode::decode(TextMode::encode(bytes)) == bytes);
}

void fuzzConfig(const WorkFolder& w, std::string_view bytes) {
    writeFile(w.configFile(), bytes);
    auto record = std::make_unique<ConfigRecord>();
    const Status loaded = loadConfig(w, *record);
    std::vector<std::uint8_t> image(ConfigRecord::kSize);
    record->encode(std::span<std::uint8_t, ConfigRecord::kSize>(image.data(), image.size()));
    // The record holds the file's first 142628 translated bytes; a file that ends before them is
    // damaged, and the record is then all zero.
    std::string expected = TextMode::decode(bytes);
    const bool whole = expected.size() >= ConfigRecord::kSize;
    check(whole ? loaded.ok() : loaded.isCorruption());
    if (!whole) expected.clear();
    expected.resize(ConfigRecord::kSize, '\0');
    check(std::memcmp(image.data(), expected.data(), image.size()) == 0);
    for (std::size_t i = 0; i < ConfigRecord::kSlots; ++i) {
        (void)record->mailbox(i).server.view();
        (void)record->distributionEntry(i).receivedEmail.view();
    }
    (void)record->distributionCount();
    (void)record->checkInterval.hours();
    (void)record->retryInterval.spanDays();
}

// The bytes as each settings file beside VLQRIN.CFG.
void fuzzSettings(const WorkFolder& w, std::string_view bytes) {
    writeFile(w.mailboxSettingsFile(), bytes);
    writeFile(w.gatewaySettingsFile(), bytes);
    Settings settings;
    // Damaged settings are never taken for the defaults of a whole file.
    const Status mailboxes = Settings::loadMailboxes(w, settings.mailboxes);
    check(mailboxes.ok() || (mailboxes.isCorruption() && settings.mailboxes.empty()));
    const Status gateway = Settings::loadGateway(w, settings.gateway);
    check(gateway.ok() || (gateway.isCorruption() && settings.gateway == GatewaySettings{}));
    // What was read writes back and reads again unchanged.
    check(settings.save(w).ok());
    Settings again;
    check(again.load(w).ok());
    check(again.mailboxes == settings.mailboxes && again.gateway == settings.gateway);
}

void fuzzCounter(const WorkFolder& w, std::string_view bytes) {
    writeFile(w.queueCounterFile(), bytes);
    int number = 0;
    check(Spool(w).NextQueueNumber(number).ok());
    check(number >= Spool::kFirstQueueNumber && number <= Spool::kLastQueueNumber);
    check(readFile(w.queueCounterFile()) == std::to_string(number));
}

// The stores as a download session uses them: read once, looked up, added to, written once.
void fuzzStores(const WorkFolder& w, std::string_view bytes) {
    auto config = std::make_unique<ConfigRecord>();
    config->mailboxes[0].mailbox.assign("fuzz");
    DuplicateStores stores(w, *config);
    writeFile(w.uidlStore("fuzz"), bytes);
    writeFile(w.messageIdStore("fuzz"), bytes);
    writeFile(w.sendersFile(), bytes);

    // A key taken from the input: its first line, when it has one.
    const std::string decoded = TextMode::decode(bytes);
    const std::string key = decoded.substr(0, decoded.find('\n'));
    const bool firstLineComplete = decoded.find('\n') != std::string::npos;
    std::optional<MailboxStores> session = stores.forMailbox(0);
    check(session.has_value() && session->load().ok());
    if (!key.empty()) check(session->isDuplicateUidl(key) == firstLineComplete);
    check(stores.IsSenderAllowed(key) == !firstLineComplete);
    (void)session->isDuplicateMessageId(key);

    check(session->rememberUidl("fresh").ok());
    // A key holding a line feed is refused; any other is stored.
    (void)session->rememberMessageId(key);
    check(session->isDuplicateUidl("fresh"));
    check(session->save(static_cast<std::size_t>(bytes.size())).ok());
    const std::string after = TextMode::decode(readFile(w.uidlStore("fuzz")));
    check(after.starts_with("fresh\n"));
    std::string kept = completeLines(decoded);
    // The old lines follow the new key, in order, as many as the window keeps.
    check(kept.starts_with(after.substr(6)));

    // The next session finds what this one stored.
    std::optional<MailboxStores> next = stores.forMailbox(0);
    check(next->load().ok() && next->isDuplicateUidl("fresh"));
}

// The message payload as an upload pass sends it.
std::optional<std::string> payloadOf(const WorkFolder& w, const std::string& path) {
    std::optional<MessagePayload> file = MessagePayload::open(w.fileSystem(), path);
    if (!file) return std::nullopt;
    std::string payload;
    for (std::string_view piece = file->next(); !piece.empty(); piece = file->next()) {
        payload.append(piece);
    }
    return payload;
}

void fuzzQueuePair(const WorkFolder& w, std::string_view bytes) {
    const std::string rcv = w.queueFile(WorkFolder::QueueFile::Message, 5, 1);
    const std::string rcp = w.queueFile(WorkFolder::QueueFile::Recipients, 5, 1);
    writeFile(rcv, bytes);
    writeFile(rcp, bytes);
    auto payload = payloadOf(w, rcv);
    check(payload.has_value() && *payload == completeLines(TextMode::decode(bytes)));
    check(QueueReader::readRecipients(w.fileSystem(), rcp).has_value());

    // A new pair of that mailbox never overwrites the waiting one.
    writeFile(w.queueCounterFile(), "0");
    QueueWriter writer(w, 5);
    check(writer.beginPair("S@X").ok());
    check(writer.finishPair(bytes, QueueWriter::Warning::None).ok());
    check(writer.flushToDisk().ok());
    check(writer.queueNumber() == 2);
    check(readFile(rcv) == bytes);
    check(payloadOf(w, writer.messageFile()) == completeLines(std::string(bytes)));
    std::filesystem::remove(writer.messageFile());
    std::filesystem::remove(writer.recipientFile());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const WorkFolder& w = workFolder();
    fuzzTextMode(bytes);
    fuzzConfig(w, bytes);
    fuzzSettings(w, bytes);
    fuzzCounter(w, bytes);
    fuzzStores(w, bytes);
    fuzzQueuePair(w, bytes);
    return 0;
}
