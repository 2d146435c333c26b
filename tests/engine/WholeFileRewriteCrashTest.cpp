// The files the engine rewrites whole (a mailbox's tokens, its duplicate stores, the health state,
// the settings files) after a power cut at any step of a rewrite: each holds its old bytes or its
// new ones, never a mix, a shorter file or nothing where there was something.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/config/Settings.h"
#include "engine/health/HealthStateFile.h"
#include "engine/oauth/TokenStore.h"
#include "engine/spool/Spool.h"
#include "engine/stores/MailboxStores.h"
#include "testing/doubles/CrashFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// How many of the possible on-disk states after a cut are drawn and checked for each cut point.
// Each drawn state is laid out in its own folder, so the run time grows with this number times the
// write's step count.
constexpr std::size_t kStatesPerCut = 4096;

// One kind of whole-file rewrite under test. `what` names it in failure messages and in the
// generated test names.
struct Rewrite {
    const char* what;
    // The files one rewrite replaces.
    std::function<std::vector<std::string>(const WorkFolder&)> files;
    // Writes the `version`-th content (1, 2, ...); each builds on what the one before left.
    std::function<void(const WorkFolder&, int version)> write;
};

const char* const kServer = "pop.example.com:995/ssl";
const char* const kMailbox = "desk@example.com";

// The suite's parameters. Each writer throws away the engine's results with (void), so only the
// bytes left on disk decide the test.
const Rewrite kRewrites[] = {
    {"token file",
     [](const WorkFolder& folder) {
         return std::vector<std::string>{folder.oauthTokenFile(kServer, kMailbox)};
     },
     [](const WorkFolder& folder, int version) {
         StoredTokens tokens;
         // The access token grows by 7 bytes per version: version 1 gets "access-" plus 7 'a's,
         // version 2 gets 14. The new file's length therefore differs from the old, and a
         // shortened write matches neither.
         tokens.accessToken = "access-" + std::string(version * 7, 'a');
         tokens.refreshToken = "refresh-" + std::to_string(version);
         (void)TokenStore(folder).save(kServer, kMailbox, tokens);
     }},
    {"duplicate stores",
     [](const WorkFolder& folder) {
         return std::vector<std::string>{folder.uidlStore(kMailbox),
                                         folder.messageIdStore(kMailbox)};
     },
     [](const WorkFolder& folder, int version) {
         MailboxStores stores(folder, kMailbox);
         // Loading first lets version 2 add to what version 1 stored. If the load fails, nothing
         // is written, and the ASSERT_NE in the test then stops on unchanged files.
         if (!stores.load().ok()) return;
         (void)stores.rememberUidl("uid-" + std::to_string(version));
         (void)stores.rememberMessageId("<m" + std::to_string(version) + "@else.example>");
         (void)stores.save(10);
     }},
    {"health state",
     [](const WorkFolder& folder) { return std::vector<std::string>{folder.healthFile()}; },
     [](const WorkFolder& folder, int version) {
         HealthState state;
         state.mailboxes.push_back({});
         state.mailboxes[0].mailbox = {kServer, kMailbox};
         // Version 1 gives 1000 and a 5-byte error, version 2 gives 2000 and a 10-byte error, so
         // the two contents always differ.
         state.mailboxes[0].downloadedTotal = version * 1000;
         state.mailboxes[0].lastError = std::string(version * 5, 'e');
         (void)HealthStateFile::save(folder, state);
     }},
    {"settings files",
     [](const WorkFolder& folder) {
         return std::vector<std::string>{folder.configFile(), folder.gatewaySettingsFile(),
                                         folder.mailboxSettingsFile()};
     },
     [](const WorkFolder& folder, int version) {
         // One save rewrites three files. A cut may fall between them, so the test compares each
         // path on its own against its old and new bytes.
         Settings settings;
         settings.record().smtpServer.assign("mail" + std::to_string(version) + ".office.lan");
         settings.gateway.caFile = "/etc/ssl/ca-" + std::to_string(version) + ".pem";
         MailboxSettings mailbox;
         mailbox.caFile = "/etc/ssl/provider-" + std::to_string(version) + ".pem";
         settings.mailboxes.set({kServer, kMailbox}, mailbox);
         (void)settings.save(folder);
     }},
};

// What each of the files holds: its bytes, or nothing when it is absent.
std::vector<std::optional<std::string>> contents(const std::vector<std::string>& paths) {
    std::vector<std::optional<std::string>> out;
    for (const std::string& path : paths) {
        // nullopt keeps an absent file apart from an empty one. A file that vanishes therefore
        // fails the comparison even when the old one held zero bytes.
        out.push_back(fileExists(path) ? std::optional(readBytes(path)) : std::nullopt);
    }
    return out;
}

std::string shown(const std::optional<std::string>& bytes) {
    if (!bytes) return "absent";
    // Only a non-empty file made wholly of NUL bytes is flagged, so a failure message tells such a
    // file apart from real content. An empty file is reported as "0 bytes".
    const bool allNul = !bytes->empty() && bytes->find_first_not_of('\0') == std::string::npos;
    return std::to_string(bytes->size()) + (allNul ? " NUL bytes" : " bytes");
}

// gtest calls this to print a Rewrite parameter, so messages show its name rather than the
// struct's raw bytes.
void PrintTo(const Rewrite& rewrite, std::ostream* out) {
    *out << rewrite.what;
}

// The work folder through `files`, its spool folders and the versions before `version` written
// and durable.
WorkFolder earlierVersions(const TempWorkFolder& work, CrashFileSystem& files,
                           const Rewrite& rewrite, int version) {
    // The no-op deleter makes the WorkFolder borrow `files` without owning it. The caller's
    // shared_ptr keeps the file system alive and must outlive the returned folder.
    const WorkFolder folder(work.path(), std::shared_ptr<FileSystem>(&files, [](FileSystem*) {}));
    Spool(folder).createFolders();
    // Versions 1 to version-1 are written and settled, so only the write under test can be caught
    // by a cut. For version 1 the loop is empty and the files start absent.
    for (int v = 1; v < version; ++v) rewrite.write(folder, v);
    files.settle();
    return folder;
}

class WholeFileRewrite : public testing::TestWithParam<Rewrite> {};

TEST_P(WholeFileRewrite, APowerCutAtAnyStepLeavesTheOldOrTheNewBytes) {
    const Rewrite& rewrite = GetParam();
    // The run's random seed decides which crash states are drawn. Tracing it lets a failing run be
    // repeated with the same states.
    const std::uint32_t seed =
        static_cast<std::uint32_t>(testing::UnitTest::GetInstance()->random_seed());
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The first write, where there was no file, then a rewrite of it.
    for (int version = 1; version <= 2; ++version) {
        // What the files hold before and after the write when no cut comes.
        std::vector<std::optional<std::string>> before, after;
        // Set from the uncut dry run below. Cuts 0 to steps cover power lost before the first step
        // through after the last: a 5-step write gives 6 runs.
        std::size_t steps = 0;
        {
            TempWorkFolder work;
            auto files = std::make_shared<CrashFileSystem>(work.path());
            const WorkFolder folder = earlierVersions(work, *files, rewrite, version);
            before = contents(rewrite.files(folder));
            rewrite.write(folder, version);
            after = contents(rewrite.files(folder));
            steps = files->stepsTaken();
        }
        // A write that changes nothing would make every check pass trivially, so the test stops
        // here instead.
        ASSERT_NE(before, after) << rewrite.what << " " << version;

        for (std::size_t cut = 0; cut <= steps; ++cut) {
            TempWorkFolder work;
            auto files = std::make_shared<CrashFileSystem>(work.path());
            const WorkFolder folder = earlierVersions(work, *files, rewrite, version);
            // Each cut run rebuilds the same earlier versions in a fresh folder, so its step count
            // matches the dry run's.
            files->cutPowerAfter(cut);
            rewrite.write(folder, version);
            for (const CrashFileSystem::CrashState& state :
                 files->crashStates(kStatesPerCut, seed + static_cast<std::uint32_t>(cut))) {
                TempWorkFolder afterCut;
                // Each state goes into its own empty folder, and the paths are derived again from
                // that folder, since rewrite.files names files under the folder it is given.
                files->writeState(state, afterCut.path());
                const std::vector<std::string> paths = rewrite.files(afterCut.folder());
                const auto found = contents(paths);
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    // Each file is judged alone: one settings file new and another still old
                    // passes, while a shortened or absent file fails.
                    EXPECT_TRUE(found[i] == before[i] || found[i] == after[i])
                        << rewrite.what << " write " << version << ", cut after " << cut
                        << " steps, " << state.description << "\n"
                        << paths[i] << " holds " << shown(found[i]) << " instead of the old "
                        << shown(before[i]) << " or the new " << shown(after[i]);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWholeFile, WholeFileRewrite, testing::ValuesIn(kRewrites),
                         [](const testing::TestParamInfo<Rewrite>& info) {
                             std::string name = info.param.what;
                             // gtest test names cannot hold spaces, so "token file" becomes
                             // "token_file".
                             for (char& c : name) c = c == ' ' ? '_' : c;
                             return name;
                         });

}  // namespace
