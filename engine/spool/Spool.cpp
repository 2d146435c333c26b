#include "engine/spool/Spool.h"

#include <sys/stat.h>

#include <string>

#include "engine/text/DecimalText.h"
#include "engine/text/TextFileReader.h"
#include "engine/text/TextFileWriter.h"

namespace {
// Enough for any number with leading blanks a person might leave; a longer file is not a counter.
constexpr std::size_t kCounterReadLimit = 4096;
}  // namespace

Spool::Spool(WorkFolder folder) : folder_(std::move(folder)) {}

void Spool::createFolders() const {
    for (WorkFolder::Folder f : WorkFolder::kFoldersInCreationOrder) {
        ::mkdir(folder_.folder(f).c_str(), 0777);
    }
}

int Spool::NextQueueNumber() const {
    const std::string path = folder_.queueCounterFile();
    std::int64_t value = 0;
    {
        TextFileReader file(path, TextFileReader::Access::ReadWrite);
        if (file.isOpen()) {
            std::string text(kCounterReadLimit, '\0');
            text.resize(file.read(text.data(), text.size()));
            value = DecimalText::scanInteger(text);
        }
    }
    value += 1;
    // A negative number in the file would otherwise be handed out as a queue number.
    if (value > kLastQueueNumber || value < kFirstQueueNumber) value = kFirstQueueNumber;

    TextFileWriter file(path, TextFileWriter::Mode::Truncate);
    file.write(std::to_string(value));
    file.close();
    return static_cast<int>(value);
}
