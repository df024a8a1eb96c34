// A second process writing a file in the app's home, for tests of what another process may do
// meanwhile: `paused-write HOME FILE TEXT` writes TEXT to FILE atomically, as the app writes its
// settings, and stops with its temporary file in place, written but not yet renamed, printing
// "in flight <temporary file>". SIGUSR1 lets it finish; it prints "written" and ends 0, or
// "failed: <why>" and ends 1.
// `paused-write HOME --setting KEY TEXT`, `paused-write HOME --keychain KEY TEXT`,
// `paused-write HOME --identifier` and `paused-write HOME --search-word WORD` store TEXT under KEY
// in the settings or the keychain, make the advertising identifier, or search WORD (chosen, kept
// in the search history) instead, pausing the same way in the middle of writing the file back
// (with the file's lock held, as any process of the app holds it then).
// `paused-write HOME --search-words PREFIX COUNT` prints "ready", waits for SIGUSR1 and then
// searches PREFIX-1 to PREFIX-COUNT one after another without pausing, so that several such
// processes started together change the history at the same time.
// `paused-write HOME --collect KEY ADDRESS` prints "ready", waits for SIGUSR1, then collects the
// picture KEY from ADDRESS into the favourites as a screen does and prints what the store said:
// "collected", "already collected" or "failed", so that several such processes collect at once.
// What the process says on standard error goes to standard output too, for the test to read.

#include "Kit/Core/Files.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Device/AdvertisingIdentifier.h"
#include "Main/Search/SearchHistory.h"
#include "Main/Store/SQLiteManager.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void waitForResume()
{
    sigset_t resume;
    sigemptyset(&resume);
    sigaddset(&resume, SIGUSR1);
    int received = 0;
    sigwait(&resume, &received);
}

int pauseBeforeSync(int fd)
{
    std::error_code ec;
    const auto inFlight = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    std::printf("in flight %s\n", ec ? "?" : inFlight.c_str());
    std::fflush(stdout);
    waitForResume();
    return ::fsync(fd);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc >= 3 && std::string(argv[2]).starts_with("--") ? argv[2] : "";
    const bool known = mode.empty() ? argc == 4
                                    : ((mode == "--setting" || mode == "--keychain") && argc == 5) || (mode == "--identifier" && argc == 3)
            || (mode == "--search-word" && argc == 4) || (mode == "--search-words" && argc == 5) || (mode == "--collect" && argc == 5);
    if (!known) {
        std::fprintf(stderr,
            "usage: %s HOME FILE TEXT | HOME --setting KEY TEXT | HOME --keychain KEY TEXT | HOME --identifier | HOME --search-word WORD"
            " | HOME --search-words PREFIX COUNT | HOME --collect KEY ADDRESS\n",
            argv[0]);
        return 2;
    }
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    // Held back for sigwait, so a resume sent before the pause is not lost either.
    sigset_t resume;
    sigemptyset(&resume);
    sigaddset(&resume, SIGUSR1);
    sigprocmask(SIG_BLOCK, &resume, nullptr);

    kit::Paths::setHome(argv[1]);
    if (mode != "--search-words" && mode != "--collect")
        kit::setFsyncForTesting(pauseBeforeSync);
    std::string failure;
    if (mode == "--setting") {
        kit::UserDefaults::standard().setString(argv[3], argv[4]);
        if (!kit::UserDefaults::standard().synchronize())
            failure = "the settings were not written";
    } else if (mode == "--keychain") {
        if (!kit::Keychain::set(argv[3], argv[4]))
            failure = "the keychain was not written";
    } else if (mode == "--identifier") {
        const std::string id = kit::AdvertisingIdentifier::identifier();
        if (kit::storageFailureCount() > 0)
            failure = "the identifier " + id + " was not kept";
    } else if (mode == "--search-word") {
        mirel::SearchHistory history;
        history.load();
        if (!history.addChosen(argv[3]))
            failure = "the search history was not written";
    } else if (mode == "--search-words") {
        std::printf("ready\n");
        std::fflush(stdout);
        waitForResume();
        mirel::SearchHistory history;
        history.load();
        for (int n = 1, count = std::atoi(argv[4]); n <= count && failure.empty(); ++n) {
            if (!history.addChosen(std::string(argv[3]) + "-" + std::to_string(n)))
                failure = "the search history was not written";
        }
    } else if (mode == "--collect") {
        std::printf("ready\n");
        std::fflush(stdout);
        waitForResume();
        mirel::LocalSaveModelPicModel row;
        row.imageName = argv[3];
        row.imageUrl = argv[4];
        const auto outcome = mirel::SQLiteManager::shareSQLiteManager().collectMyFavorite(row);
        std::printf("%s\n", outcome == mirel::CollectOutcome::Collected ? "collected"
                : outcome == mirel::CollectOutcome::AlreadyCollected     ? "already collected"
                                                                           : "failed");
        return outcome == mirel::CollectOutcome::Failed ? 1 : 0;
    } else if (auto written = kit::writeFileAtomically(argv[2], argv[3]); !written) {
        failure = written.error();
    }
    if (!failure.empty()) {
        std::printf("failed: %s\n", failure.c_str());
        return 1;
    }
    std::printf("written\n");
    return 0;
}
