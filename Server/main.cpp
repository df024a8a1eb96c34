#include "Server/SampleServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
mirel::server::SampleServer* g_server = nullptr;
void onSignal(int) { if (g_server) g_server->stop(); }
} // namespace

int main(int argc, char** argv)
{
    int port = 8080;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: mirel-server [--port N]   (0 picks a free port; listens on 127.0.0.1 only)");
            return 0;
        } else {
            std::fprintf(stderr, "mirel-server: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    mirel::server::SampleServer server;
    g_server = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    int bound = server.start(port);
    if (bound <= 0) {
        std::fprintf(stderr, "mirel-server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    server.wait();
    return 0;
}
