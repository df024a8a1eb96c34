#include "Kit/Core/Files.h"
#include "Server/PostService.h"
#include "Server/SampleServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <malloc.h>
#include <optional>
#include <pthread.h>
#include <string>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    int port = 8080;
    std::string publicBase;
    std::string everyPicture;
    std::optional<std::filesystem::path> dataFolder;
    mirel::server::DiskBound disk {mirel::server::Community::kMaxStoredBytes, mirel::server::Community::kStoredShareBytes};
    // A size in megabytes (MiB), a whole number of at least 1.
    auto megabytes = [](const char* text) -> std::optional<std::size_t> {
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value == 0 || value > (std::numeric_limits<std::size_t>::max() >> 20))
            return std::nullopt;
        return static_cast<std::size_t>(value) << 20;
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--public-url") == 0 && i + 1 < argc) {
            publicBase = argv[++i];
            if (!publicBase.ends_with('/'))
                publicBase += '/';
        } else if (std::strcmp(argv[i], "--every-picture") == 0 && i + 1 < argc) {
            everyPicture = argv[++i];
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            dataFolder = argv[++i];
        } else if ((std::strcmp(argv[i], "--pictures-max-mb") == 0 || std::strcmp(argv[i], "--pictures-max-mb-per-address") == 0) && i + 1 < argc) {
            const bool total = std::strcmp(argv[i], "--pictures-max-mb") == 0;
            auto bytes = megabytes(argv[++i]);
            if (!bytes) {
                std::fprintf(stderr, "mirel-server: %s takes a number of megabytes of at least 1, not %s\n", argv[i - 1], argv[i]);
                return 2;
            }
            (total ? disk.bytes : disk.shareBytes) = *bytes;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: mirel-server [--port N] [--public-url URL] [--data DIR]\n"
                      "  --port N          0 picks a free port; listens on 127.0.0.1 only\n"
                      "  --public-url URL  the address clients reach it at, for the addresses its replies name\n"
                      "                    (default http://127.0.0.1:PORT/)\n"
                      "  --data DIR        keeps the pictures in DIR/pictures (emptied of an earlier run's at start);\n"
                      "                    default: a fresh temporary folder, removed when the server stops\n"
                      "  --every-picture F the picture host answers every picture with file F (a bench of hostile pictures)\n"
                      "  --pictures-max-mb N                what uploaded pictures may hold on disk, posted or waiting (default 8192)\n"
                      "  --pictures-max-mb-per-address N    the same for the uploads of one client address (default 2048)");
            return 0;
        } else {
            std::fprintf(stderr, "mirel-server: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // A few malloc arenas rather than one per worker thread: each arena keeps its own high-water
    // mark, and the server's memory would settle at the sum of them after a burst.
    mallopt(M_ARENA_MAX, 4);
    // Request bodies of megabytes come from the system and go straight back to it: left to itself,
    // malloc raises this threshold after the first such buffer is freed and keeps later ones in
    // the arenas, where a burst of large requests stays resident long after it is over.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    // Every client is a connection and a descriptor: allow as many as the system lets us.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    mirel::server::SampleServer server(mirel::server::FrontLimits {}, dataFolder);
    if (auto error = server.community().dataError()) {
        std::fprintf(stderr, "mirel-server: %s\n", error->c_str());
        return 2;
    }
    server.community().setDiskBound(disk);
    if (!publicBase.empty())
        server.setPublicBase(publicBase);
    if (!everyPicture.empty()) {
        auto read = kit::readFile(everyPicture);
        if (!read) {
            std::fprintf(stderr, "mirel-server: cannot read %s\n", everyPicture.c_str());
            return 2;
        }
        std::string bytes = std::move(*read);
        auto kind = mirel::server::PostService::pictureKind(bytes);
        if (!kind) {
            std::fprintf(stderr, "mirel-server: %s is not a PNG, JPEG or GIF picture\n", everyPicture.c_str());
            return 2;
        }
        server.community().setEveryPicture(mirel::server::StoredPicture{std::move(bytes), *kind == "jpg" ? "image/jpeg" : "image/" + *kind});
    }
    // A write past the file size limit an operator set (ulimit -f, or the service manager's)
    // would kill the whole server with SIGXFSZ, every user and post with it; ignored, the write
    // fails with EFBIG and that upload alone is refused as the disk being full.
    std::signal(SIGXFSZ, SIG_IGN);
    // The stop signals are taken by this thread alone (sigwait), never inside a handler: stopping
    // takes a lock. Threads started from here inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    int bound = server.start(port);
    if (bound <= 0) {
        std::fprintf(stderr, "mirel-server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    server.wait();
    return 0;
}
