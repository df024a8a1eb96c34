// A second process writing a file in the app's home, for tests of what another process may do
// meanwhile: `paused-write HOME FILE TEXT` writes TEXT to FILE atomically, as the app writes its
// settings, and stops with its temporary file in place, written but not yet renamed, printing
// "in flight <temporary file>". SIGUSR1 lets it finish; it prints "written" and ends 0, or
// "failed: <why>" and ends 1.
// `paused-write HOME --setting KEY TEXT` and `paused-write HOME --keychain KEY TEXT` store TEXT
// under KEY in the settings or the keychain instead, pausing the same way in the middle of
// writing the file back (with the file's lock held, as any process of the app holds it then).

#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/UserDefaults.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

int pauseBeforeSync(int fd)
{
    std::error_code ec;
    const auto inFlight = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    std::printf("in flight %s\n", ec ? "?" : inFlight.c_str());
    std::fflush(stdout);
    sigset_t resume;
    sigemptyset(&resume);
    sigaddset(&resume, SIGUSR1);
    int received = 0;
    sigwait(&resume, &received);
    return ::fsync(fd);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 5 ? argv[2] : "";
    if (argc != 4 && !(argc == 5 && (mode == "--setting" || mode == "--keychain"))) {
        std::fprintf(stderr, "usage: %s HOME FILE TEXT | HOME --setting KEY TEXT | HOME --keychain KEY TEXT\n", argv[0]);
        return 2;
    }
    // Held back for sigwait, so a resume sent before the pause is not lost either.
    sigset_t resume;
    sigemptyset(&resume);
    sigaddset(&resume, SIGUSR1);
    sigprocmask(SIG_BLOCK, &resume, nullptr);

    kit::Paths::setHome(argv[1]);
    kit::setFsyncForTesting(pauseBeforeSync);
    std::string failure;
    if (mode == "--setting") {
        kit::UserDefaults::standard().setString(argv[3], argv[4]);
        if (!kit::UserDefaults::standard().synchronize())
            failure = "the settings were not written";
    } else if (mode == "--keychain") {
        if (!kit::Keychain::set(argv[3], argv[4]))
            failure = "the keychain was not written";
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
