#include "engine/flow/WaitingPairs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

void forEachWaitingPair(const WorkFolder& folder,
                        const std::function<bool(const std::string& fileName)>& visit) {
    const std::string rcv = folder.folder(WorkFolder::Folder::Rcv);
    DIR* dir = ::opendir(rcv.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name.size() <= 4 || name.substr(name.size() - 4) != ".rcv") continue;
        if (name.front() == '.') continue;  // hidden
        names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        struct stat info;
        const std::string full = rcv + "/" + name;
        if (::stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (!visit(name)) break;
    }
}

int countWaitingPairs(const WorkFolder& folder) {
    int count = 0;
    forEachWaitingPair(folder, [&count](const std::string&) {
        ++count;
        return true;
    });
    return count;
}
