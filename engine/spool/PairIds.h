// PairIds: the duplicate-store keys of one queued message, kept in a small file beside its pair.
//
// The download session writes "RCV/<base>.ids" after the message file is complete under its
// temporary name and before that file is renamed to ".rcv", and removes it once the UIDL and
// message-id stores hold its keys. A session killed in between leaves the file behind, and the
// next session of the mailbox puts the keys into the stores (see QueueRecovery), so a message
// whose pair exists is never queued a second time. The file holds two lines through the
// text-mode translation: the UIDL key, then the message-id key, each empty when that store is not
// to be updated. The upload never reads it: the pair's own files keep their bytes.
#pragma once

#include <string>

#include "engine/files/FileSystem.h"

struct PairIds {
    std::string uid;           // for the UIDL store
    std::string messageIdKey;  // for the message-id store

    bool empty() const { return uid.empty() && messageIdKey.empty(); }

    // Writes the file whole (created or emptied); an I/O error naming it otherwise. Keys holding
    // a line end cannot be stored and are refused as a corruption.
    static Status write(FileSystem& files, const std::string& path, const PairIds& ids);
    // Reads the file back; a corruption when it does not hold two whole lines.
    static Status read(FileSystem& files, const std::string& path, PairIds& ids);
};
